// The data transformer: the GPU pass and the CPU range and samples of its output.
#include "render/DataTransformer.h"

#include "platform/Fatal.h"
#include "render/kernels/erfinv.h"

#include <cmath>
#include <cstring>

namespace orbelle::render {

namespace {

// Applies a pointwise transform to a map twice over: a GPU pass writes the pixel values, while the
// CPU works out the range and samples of the output, so neither has to wait for the pass.
// transform() picks the kernel, encodes and commits, then fills in the result through
// transformValue(), or through erfinv() for normalize. The CPU formulas and the kernels must
// therefore agree.
constexpr double kSmallestNormal = 1.1754943508222875e-38;
constexpr double kSqrt2 = 1.4142135623730951;

}  // namespace

DataTransformer::DataTransformer() {
    using enum data::DataTransform;
    shaders_.emplace(log, MetalKernel("log_transform"));
    shaders_.emplace(asinh, MetalKernel("asinh_transform"));
    shaders_.emplace(atan, MetalKernel("atan_transform"));
    shaders_.emplace(tanh, MetalKernel("tanh_transform"));
    shaders_.emplace(normalize, MetalKernel("norm_transform"));
    device_ = gpu::Device::systemDefault();
    buffer_ = device_ ? device_->newBufferWithLength(8) : nullptr;
    queue_ = buffer_ ? device_->newCommandQueue() : nullptr;
    // One check covers all three: without a device there is no buffer, and without a buffer no
    // queue.
    if (!queue_)
        platform::fatalError(platform::noDeviceMessage);
}

std::shared_ptr<data::GpuMap> DataTransformer::transform(const data::Map& source, data::DataTransform transform,
                                                         std::shared_ptr<data::GpuMap> kept, double mu,
                                                         double sigma) const {
    // none and equalize have no kernel here and give null.
    const auto shader = shaders_.find(transform);
    if (shader == shaders_.end())
        return nullptr;
    // A map too large for the device has no buffer; it is not transformed (nor shown).
    const gpu::BufferRef input = source.buffer();
    if (!input)
        return nullptr;
    // A kept map lends its buffer for overwriting, so it must have the source's size; nothing here
    // compares them.
    const gpu::BufferRef output =
        kept ? kept->buffer() : device_->newBufferWithLength(static_cast<std::size_t>(source.size()));
    if (!output)
        return nullptr;
    const gpu::CommandBufferRef commandBuffer = queue_->commandBuffer();
    if (!commandBuffer)
        return nullptr;
    std::shared_ptr<data::GpuMap> result = kept ? std::move(kept) : std::make_shared<data::GpuMap>(source.nside(), output);

    // The pass captures these 8 bytes when it is encoded, so a later call that rewrites
    // them cannot reach a pass still pending.
    const float params[2] = {static_cast<float>(mu), static_cast<float>(std::exp(sigma))};
    std::memcpy(buffer_->contents(), params, sizeof params);
    shader->second.encode(commandBuffer, {input, output, buffer_}, {});
    // Drops the output's cached values; its next data() waits for this pass.
    result->beginWrite(commandBuffer);
    commandBuffer->commit();

    if (transform == data::DataTransform::normalize) {
        // The range follows from the pixel count alone, using ranks 1 and n - 2 of 0...n - 1,
        // because the end ranks would ask for erfinv(-1) and erfinv(1), which are infinite. For n
        // = 48 the arguments are -45/47 and 45/47, a range of about -2.03 to 2.03.
        const double n = static_cast<double>(source.npix());
        result->setRange(kSqrt2 * erfinv(2.0 / (n - 1.0) - 1.0), kSqrt2 * erfinv(2.0 * (n - 2.0) / (n - 1.0) - 1.0));
    } else {
        auto f = [&](double x) { return transformValue(transform, x, mu, sigma); };
        // Enough because these four functions never decrease: the source's extremes map to the
        // output's.
        result->setRange(f(source.min()), f(source.max()));
        data::SamplesRef samples = source.cdf();
        if (samples) {
            // Mapped in a copy, so the source keeps its own samples.
            auto mapped = std::make_shared<data::Samples>(*samples);
            for (double& s : *mapped)
                s = f(s);
            samples = std::move(mapped);
        }
        result->setCdf(std::move(samples));
    }
    return result;
}

double transformValue(data::DataTransform transform, double x, double mu, double sigma) {
    switch (transform) {
    case data::DataTransform::log: {
        const double d = x - mu;
        // NaN is returned first, since fmax() would replace it with the floor. Values at or below
        // mu end at the floor's logarithm, about -87.3.
        return std::isnan(d) ? d : std::log(std::fmax(d, kSmallestNormal));
    }
    // sigma is the natural logarithm of the divisor, which is thus positive: 0 divides by 1.
    case data::DataTransform::asinh: return std::asinh((x - mu) / std::exp(sigma));
    case data::DataTransform::atan: return std::atan((x - mu) / std::exp(sigma));
    case data::DataTransform::tanh: return std::tanh((x - mu) / std::exp(sigma));
    case data::DataTransform::none:
    case data::DataTransform::equalize:
    case data::DataTransform::normalize: break;
    }
    return x;
}

double erfinv(double x) {
    static constexpr double central[ORBELLE_ERFINV_TERMS] = {ORBELLE_ERFINV_CENTRAL(ORBELLE_DOUBLE_LITERAL)};
    static constexpr double tail[ORBELLE_ERFINV_TERMS] = {ORBELLE_ERFINV_TAIL(ORBELLE_DOUBLE_LITERAL)};
    // 1 - x², factored to keep its precision near -1 and 1. Beyond them the logarithm is NaN, and
    // so is the result.
    const double a = std::log((1.0 - x) * (x + 1.0));
    const bool inner = a > -5.0;  // a NaN a takes the tail
    // Centres the polynomial's variable: x = 0 gives t = -2.5, and t stays below 2.5 up to the
    // switch at |x| of about 0.9966.
    const double t = inner ? -a - 2.5 : std::sqrt(-a) - 3.0;
    const double* c = inner ? central : tail;
    double p = c[0];
    for (int k = 1; k < ORBELLE_ERFINV_TERMS; ++k)
        p = c[k] + p * t;
    // The polynomial depends only on x², so this factor supplies the sign and makes erfinv(0)
    // zero.
    return p * x;
}

}  // namespace orbelle::render
