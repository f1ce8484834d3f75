// The Lanczos scaler at export sizes (oversampling 2 and 4 down to 1920 wide), beside a memcpy of
// the source's bytes as a yardstick. With a folder argument it also writes a 512 x 384 test
// picture (sharp edges, gradients, fine lines) and its half-size scale there as PNG files, for a
// comparison with another Lanczos implementation.
#include "bench/Timing.h"
#include "gpu/Device.h"
#include "gpu/LanczosScale.h"

#include <QImage>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace orbelle;
using bench::bestSeconds;

namespace {

gpu::TextureRef makeTexture(const gpu::DeviceRef& device, std::uint64_t w, std::uint64_t h) {
    gpu::TextureDescriptor d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::rgba8Unorm, w, h, false);
    d.usage = gpu::textureUsageShaderRead | gpu::textureUsageShaderWrite;
    return device->newTextureWithDescriptor(d);
}

// RGBA bytes: a checkerboard of 16-pixel squares in red, a horizontal ramp in green, a vertical
// ramp in blue, one-pixel lines every 37 pixels, a disc, and an alpha ramp in the right quarter.
std::vector<std::uint8_t> testPicture(int w, int h) {
    std::vector<std::uint8_t> p(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* t = &p[(std::size_t(y) * w + x) * 4];
            const bool line = x % 37 == 0 || y % 37 == 0;
            const double dx = x - w * 0.3, dy = y - h * 0.6;
            const bool disc = dx * dx + dy * dy < 60.0 * 60.0;
            t[0] = line ? 255 : ((x / 16 + y / 16) % 2 ? 230 : 20);
            t[1] = disc ? 255 : std::uint8_t(std::lround(255.0 * x / (w - 1)));
            t[2] = line ? 0 : std::uint8_t(std::lround(255.0 * y / (h - 1)));
            t[3] = x < 3 * w / 4 ? 255 : std::uint8_t(std::lround(255.0 * (h - 1 - y) / (h - 1)));
        }
    return p;
}

bool writePng(const std::vector<std::uint8_t>& rgba, int w, int h, const QString& path) {
    // Straight (not premultiplied) RGBA, as the textures hold it.
    const QImage image(rgba.data(), w, h, w * 4, QImage::Format_RGBA8888);
    return image.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    const gpu::DeviceRef device = gpu::Device::systemDefault();
    const gpu::LanczosScale scaler(device);
    const gpu::CommandQueueRef queue = device->newCommandQueue();
    const auto scale = [&](const gpu::TextureRef& from, const gpu::TextureRef& to) {
        const gpu::CommandBufferRef commandBuffer = queue->commandBuffer();
        if (!scaler.encode(commandBuffer, from, to))
            std::fprintf(stderr, "nothing encoded\n");
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
    };

    if (argc > 1) {
        const int w = 512, h = 384;
        const std::vector<std::uint8_t> picture = testPicture(w, h);
        const gpu::TextureRef source = makeTexture(device, w, h);
        source->replaceRegion(gpu::Region::make2D(0, 0, w, h), 0, picture.data(), w * 4);
        const gpu::TextureRef half = makeTexture(device, w / 2, h / 2);
        scale(source, half);
        std::vector<std::uint8_t> out(std::size_t(w / 2) * (h / 2) * 4);
        half->getBytes(out.data(), (w / 2) * 4, gpu::Region::make2D(0, 0, w / 2, h / 2), 0);
        const QString folder = QString::fromLocal8Bit(argv[1]);
        if (!writePng(picture, w, h, folder + "/picture.png") || !writePng(out, w / 2, h / 2, folder + "/half.png")) {
            std::fprintf(stderr, "could not write to %s\n", argv[1]);
            return 1;
        }
        std::printf("wrote %s/picture.png (%dx%d) and %s/half.png (%dx%d)\n", argv[1], w, h, argv[1], w / 2, h / 2);
    }

    struct Case {
        std::uint64_t sw, sh, dw, dh;
    };
    const int runs = 5;
    std::printf("%-24s %10s %10s %8s\n", "scale", "lanczos", "memcpy", "ratio");
    for (const Case c : {Case{3840, 1920, 1920, 960}, Case{7680, 3840, 1920, 960}, Case{1920, 960, 1920, 960}}) {
        const gpu::TextureRef from = makeTexture(device, c.sw, c.sh);
        const gpu::TextureRef to = makeTexture(device, c.dw, c.dh);
        const std::vector<std::uint8_t> fill(from->allocatedSize(), 100);
        from->replaceRegion(gpu::Region::make2D(0, 0, c.sw, c.sh), 0, fill.data(), from->bytesPerRow());
        std::vector<std::uint8_t> copy(from->allocatedSize());
        const double lanczos = bestSeconds(runs, [&] { scale(from, to); });
        const double memcpy = bestSeconds(runs, [&] { std::memcpy(copy.data(), from->texelPointer(0, 0, 0), copy.size()); });
        char name[64];
        std::snprintf(name, sizeof name, "%llux%llu -> %llux%llu", (unsigned long long)c.sw, (unsigned long long)c.sh,
                      (unsigned long long)c.dw, (unsigned long long)c.dh);
        std::printf("%-24s %8.2f ms %8.2f ms %8.1f\n", name, lanczos * 1e3, memcpy * 1e3, lanczos / memcpy);
    }
    return 0;
}
