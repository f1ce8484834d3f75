// A frame of each projection ("_data" into 1920 x 1080 RGBA8 from an nside-2048 map texture) against
// a plain loop on all cores over the same CPU geometry with chealpix's ang2pix_nest and a NESTED
// colour array. Prints both times and their ratio; an argument sets another nside.
#include "render/MetalKernel.h"
#include "render/ProjectionGeometry.h"
#include "render/kernels/healpix.h"

#include <chealpix.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace orbelle;
using render::Projection;
using kernels::float4;

namespace {

std::uint32_t nside = 2048;  // the first argument changes it
constexpr std::uint32_t width = 1920, height = 1080;

float4 colourOf(std::uint64_t pixel) {
    const std::uint32_t h = static_cast<std::uint32_t>(pixel * 2654435761u);
    return {(h & 0xff) / 255.0f, ((h >> 8) & 0xff) / 255.0f, ((h >> 16) & 0xff) / 255.0f, 1};
}

std::uint8_t unorm(float c) { return static_cast<std::uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); }

template <typename F>
double medianMilliseconds(int repeats, F f) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        nside = static_cast<std::uint32_t>(std::stoul(argv[1]));
    gpu::DeviceRef device = gpu::Device::systemDefault();
    const std::uint64_t npix = 12ull * nside * nside;

    // The map texture (RGBA8, as the colour pass writes it) and the colour array hold the same colours.
    gpu::TextureDescriptor d;
    d.textureType = gpu::TextureType::type2DArray;
    d.pixelFormat = gpu::PixelFormat::rgba8Unorm;
    d.width = d.height = nside;
    d.arrayLength = 12;
    gpu::TextureRef map = device->newTextureWithDescriptor(d);
    std::vector<float4> colours(npix);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, 12 * nside), [&](const tbb::blocked_range<std::uint32_t>& r) {
        for (std::uint32_t row = r.begin(); row != r.end(); ++row) {
            const std::uint32_t face = row / nside, y = row % nside;
            for (std::uint32_t x = 0; x < nside; ++x) {
                const std::uint64_t p = std::uint64_t(face) * nside * nside + kernels::xy2nest_in_face(x, y);
                colours[p] = colourOf(p);
                const std::uint8_t texel[4] = {unorm(colours[p].x), unorm(colours[p].y), unorm(colours[p].z),
                                               unorm(colours[p].w)};
                std::memcpy(map->texelPointer(x, y, face), texel, sizeof texel);
            }
        }
    });

    gpu::TextureRef target =
        device->newTextureWithDescriptor(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::rgba8Unorm, width, height, false));
    std::vector<std::uint8_t> loopPicture(std::size_t(width) * height * 4);
    std::vector<std::uint8_t> kernelPicture(loopPicture.size());
    gpu::CommandQueueRef queue = device->newCommandQueue();

    const render::Matrix3 rotation =
        render::rotationMatrix(35 * render::degreesToRadians, 120 * render::degreesToRadians, -30 * render::degreesToRadians);
    const float4 background{0.2f, 0.2f, 0.2f, 1};
    const float4 light{0, 0, 0, 0};

    // What one empty pass costs the device (encode, commit, wait) on a 1 x 1 target.
    {
        gpu::TextureRef tiny =
            device->newTextureWithDescriptor(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::rgba8Unorm, 1, 1, false));
        const render::MetalKernel kernel("mollweide_data");
        const render::ViewTransform t = render::viewTransform(Projection::mollweide, 1, 1, 0, 0, 0, 0.1, 4, false, true);
        const std::vector<gpu::BufferRef> buffers = {
            device->newBufferWithBytes(&t, sizeof t), device->newBufferWithBytes(&rotation, sizeof rotation),
            device->newBufferWithBytes(&background, sizeof background), device->newBufferWithBytes(&light, sizeof light)};
        const double ms = medianMilliseconds(200, [&] {
            gpu::CommandBufferRef cb = queue->commandBuffer();
            kernel.encode(cb, buffers, {map, tiny});
            cb->commit();
            cb->waitUntilCompleted();
        });
        std::printf("one pass on a 1x1 target: %.3f ms\n", ms);
    }

    std::printf("%-12s %10s %12s %8s %10s\n", "projection", "kernel ms", "chealpix ms", "ratio", "differ");
    for (Projection p : {Projection::mollweide, Projection::hammer, Projection::lambert, Projection::isometric,
                         Projection::gnomonic, Projection::mercator, Projection::cylindrical, Projection::werner}) {
        const std::string name = std::string(data::caseName(p));
        const render::ViewTransform t = render::viewTransform(p, width, height, 0, 0, 0, 0.1, 4, false, true);
        const render::MetalKernel kernel(name + "_data");
        const std::vector<gpu::BufferRef> buffers = {
            device->newBufferWithBytes(&t, sizeof t), device->newBufferWithBytes(&rotation, sizeof rotation),
            device->newBufferWithBytes(&background, sizeof background), device->newBufferWithBytes(&light, sizeof light)};

        const double kernelMs = medianMilliseconds(15, [&] {
            gpu::CommandBufferRef cb = queue->commandBuffer();
            kernel.encode(cb, buffers, {map, target});
            cb->commit();
            cb->waitUntilCompleted();
        });
        target->getBytes(kernelPicture.data(), target->bytesPerRow(), gpu::Region::make2D(0, 0, width, height), 0);

        const double loopMs = medianMilliseconds(7, [&] {
            tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, height), [&](const tbb::blocked_range<std::uint32_t>& r) {
                for (std::uint32_t row = r.begin(); row != r.end(); ++row) {
                    for (std::uint32_t col = 0; col < width; ++col) {
                        float4 c = background;
                        const auto direction = render::pointerDirection(p, t, rotation, col + 0.5, row + 0.5);
                        if (direction) {
                            long pixel = 0;
                            ang2pix_nest(nside, direction->theta, direction->phi, &pixel);
                            c = colours[pixel];
                        }
                        std::uint8_t* out = &loopPicture[(std::size_t(row) * width + col) * 4];
                        out[0] = unorm(c.x), out[1] = unorm(c.y), out[2] = unorm(c.z), out[3] = unorm(c.w);
                    }
                }
            });
        });

        std::size_t differ = 0;
        for (std::size_t i = 0; i < loopPicture.size(); i += 4)
            differ += std::memcmp(&loopPicture[i], &kernelPicture[i], 4) != 0;
        std::printf("%-12s %10.2f %12.2f %7.1fx %10zu\n", name.c_str(), kernelMs, loopMs, loopMs / kernelMs, differ);
    }
    return 0;
}
