// The Lanczos scaler's host side: the filter weights of each axis, computed in double precision,
// and the two passes that apply them (see LanczosKernels.cpp).
#include "gpu/LanczosScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace orbelle::gpu {

namespace lanczos {
bool kernelsRegistered();
}  // namespace lanczos

namespace {

constexpr double pi = 3.141592653589793;
constexpr double lobes = 3;

// Buffer 0 of the kernels.
struct Params {
    std::uint32_t taps, count, length, alpha;
};
// Params.alpha: the first pass premultiplies what it reads, the second divides what it writes.
constexpr std::uint32_t premultiplyOnRead = 1;
constexpr std::uint32_t unpremultiplyOnWrite = 2;

// The weights of one axis: output i sums taps source texels from first[i] on.
struct Axis {
    Params params{};
    std::vector<std::int32_t> first;
    std::vector<float> weights;
};

// Output pixel i (centre i + 1/2) samples the source at centre c = (i + 1/2) / scale - 1/2 in source
// pixel indices; the filter's support is lobes / f source pixels either side, f = min(scale, 1),
// and a tap at j weighs kernel((j - c) f), the weights of one output normalised to sum to 1.
Axis axisWeights(std::uint64_t length, std::uint64_t count) {
    Axis a;
    const double scale = static_cast<double>(count) / static_cast<double>(length);
    const double f = std::min(scale, 1.0);
    const double radius = lobes / f;
    const std::uint32_t taps = static_cast<std::uint32_t>(std::floor(2 * radius)) + 1;
    a.params = {taps, static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(length), 0};
    a.first.resize(count);
    a.weights.resize(count * taps);
    std::vector<double> w(taps);
    for (std::uint64_t i = 0; i < count; ++i) {
        const double c = (static_cast<double>(i) + 0.5) / scale - 0.5;
        // The first index strictly inside the support; taps reach to c + radius.
        const double first = std::floor(c - radius) + 1;
        double sum = 0;
        for (std::uint32_t k = 0; k < taps; ++k) {
            w[k] = LanczosScale::kernel((first + k - c) * f);
            sum += w[k];
        }
        a.first[i] = static_cast<std::int32_t>(first);
        for (std::uint32_t k = 0; k < taps; ++k)
            a.weights[i * taps + k] = static_cast<float>(sum != 0 ? w[k] / sum : 0.0);
    }
    return a;
}

bool suitable(const TextureRef& t) {
    return t && t->textureType() == TextureType::type2D && t->width() > 0 && t->height() > 0 &&
           t->width() <= maxTextureSide && t->height() <= maxTextureSide;
}

std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

double LanczosScale::kernel(double t) {
    const double a = std::fabs(t);
    if (a >= lobes)
        return 0;
    if (a < 1e-12)
        return 1;
    const double x = pi * a;
    return lobes * std::sin(x) * std::sin(x / lobes) / (x * x);
}

LanczosScale::LanczosScale(DeviceRef device) : device_(std::move(device)) {
    if (!device_ || !lanczos::kernelsRegistered())
        return;
    const LibraryRef library = device_->newDefaultLibrary();
    if (!library)
        return;
    rows_ = device_->newComputePipelineStateWithFunction(library->newFunctionWithName("lanczos_rows"));
    columns_ = device_->newComputePipelineStateWithFunction(library->newFunctionWithName("lanczos_columns"));
}

bool LanczosScale::encode(const CommandBufferRef& commandBuffer, const TextureRef& source,
                          const TextureRef& destination) const {
    if (!valid() || !commandBuffer || !suitable(source) || !suitable(destination))
        return false;
    // Along the rows first, into a float texture as wide as the destination and as high as the
    // source, so that nothing is rounded between the passes; then along its columns.
    TextureDescriptor d =
        TextureDescriptor::texture2D(PixelFormat::rgba32Float, destination->width(), source->height(), false);
    d.usage = textureUsageShaderRead | textureUsageShaderWrite;
    const TextureRef middle = device_->newTextureWithDescriptor(d);
    if (!middle)
        return false;

    struct Stage {
        ComputePipelineStateRef state;
        Axis axis;
        TextureRef from, to;
    };
    // The middle texture holds premultiplied colour.
    Stage stages[] = {
        {rows_, axisWeights(source->width(), destination->width()), source, middle},
        {columns_, axisWeights(source->height(), destination->height()), middle, destination},
    };
    stages[0].axis.params.alpha = premultiplyOnRead;
    stages[1].axis.params.alpha = unpremultiplyOnWrite;
    struct Bound {
        BufferRef params, first, weights;
    };
    std::vector<Bound> bound;
    for (const Stage& s : stages) {
        Bound b{device_->newBufferWithBytes(&s.axis.params, sizeof s.axis.params),
                device_->newBufferWithBytes(s.axis.first.data(), s.axis.first.size() * sizeof(std::int32_t)),
                device_->newBufferWithBytes(s.axis.weights.data(), s.axis.weights.size() * sizeof(float))};
        if (!b.params || !b.first || !b.weights)
            return false;
        bound.push_back(std::move(b));
    }

    const std::shared_ptr<ComputeCommandEncoder> encoder = commandBuffer->computeCommandEncoder();
    if (!encoder)
        return false;
    // Threadgroups as the pipelines declare them: a warp wide, filling the group's thread limit.
    for (std::size_t i = 0; i < 2; ++i) {
        const Stage& s = stages[i];
        const std::uint64_t total = std::max<std::uint64_t>(s.state->maxTotalThreadsPerThreadgroup(), 1);
        const std::uint64_t e = std::clamp<std::uint64_t>(s.state->threadExecutionWidth(), 1, total);
        const Size group{e, total / e, 1};
        encoder->setComputePipelineState(s.state);
        encoder->setBuffer(bound[i].params, 0, 0);
        encoder->setBuffer(bound[i].first, 0, 1);
        encoder->setBuffer(bound[i].weights, 0, 2);
        encoder->setTexture(s.from, 0);
        encoder->setTexture(s.to, 1);
        encoder->dispatchThreadgroups({ceilDiv(s.to->width(), group.width), ceilDiv(s.to->height(), group.height), 1},
                                      group);
    }
    encoder->endEncoding();
    return true;
}

}  // namespace orbelle::gpu
