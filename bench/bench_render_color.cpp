// Colour and transform passes at nside 2048, each beside a plain CPU yardstick:
// "colorize" against a memcpy of the texture's bytes, one asinh pass against a
// per-pixel std::asinh loop on all cores. Prints best-of-N times and their ratios.
// oneTBB first: Qt's `emit` keyword macro breaks its headers.
#include <tbb/parallel_for.h>

#include "bench/Timing.h"
#include "data/CpuMap.h"
#include "gpu/Device.h"
#include "render/ColorMapper.h"
#include "render/DataTransformer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace orbelle;
using bench::bestSeconds;

namespace {

}  // namespace

int main() {
    const std::int64_t nside = 2048;
    const std::int64_t npix = 12 * nside * nside;
    const int runs = 5;

    data::FloatBlock values(new float[npix]);
    for (std::int64_t i = 0; i < npix; ++i)
        values[i] = std::sin(0.001f * float(i % 100003)) * 3.0f;
    auto map = std::make_shared<data::CpuMap>(nside, std::move(values), -3.0, 3.0);
    const gpu::DeviceRef device = gpu::Device::systemDefault();

    // colorize vs memcpy of 12 nside^2 RGBA32Float texels.
    const std::size_t textureBytes = std::size_t(npix) * 16;
    std::vector<std::byte> from(textureBytes, std::byte{1}), to(textureBytes);
    const double copy = bestSeconds(runs, [&] { std::memcpy(to.data(), from.data(), textureBytes); });

    const render::ColorMapper mapper;
    const auto& table = *render::colormap(data::ColorScheme::planck);
    const double colorize = bestSeconds(runs, [&] {
        mapper.colorize(*map, table, QColor(Qt::blue), QColor(Qt::red), QColor(Qt::gray), -2.5, 2.5);
        device->waitUntilIdle();
    });

    // One asinh pass (into a kept output, as the pipeline does) vs a parallel CPU loop.
    const render::DataTransformer transformer;
    std::shared_ptr<data::GpuMap> kept = transformer.transform(*map, data::DataTransform::asinh, nullptr, 0.1, 0.5);
    device->waitUntilIdle();
    const double transform = bestSeconds(runs, [&] {
        transformer.transform(*map, data::DataTransform::asinh, kept, 0.1, 0.5);
        device->waitUntilIdle();
    });
    std::vector<float> out(npix);
    const float* in = map->ptr();
    const float mu = 0.1f, s = std::exp(0.5f);
    const double loop = bestSeconds(runs, [&] {
        tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, npix), [&](const tbb::blocked_range<std::int64_t>& r) {
            for (std::int64_t i = r.begin(); i != r.end(); ++i)
                out[i] = std::asinh((in[i] - mu) / s);
        });
    });

    std::printf("nside %lld, %lld pixels, best of %d\n", (long long)nside, (long long)npix, runs);
    std::printf("colorize          %8.1f ms   memcpy %zu MB %8.1f ms   ratio %.2f\n", colorize * 1e3,
                textureBytes >> 20, copy * 1e3, colorize / copy);
    std::printf("asinh_transform   %8.1f ms   parallel std::asinh loop %8.1f ms   ratio %.2f\n", transform * 1e3,
                loop * 1e3, transform / loop);
    return 0;
}
