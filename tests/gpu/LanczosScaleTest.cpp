// The Lanczos scaler against a plain double-precision Lanczos-3 written here: flat pictures stay
// flat, a pattern scaled by 2 either way matches, odd and one-pixel sizes work, nothing shifts,
// and unsuitable inputs encode nothing.
#include "gpu/Device.h"
#include "gpu/LanczosScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace orbelle::gpu;

namespace {

using Rgba = std::array<double, 4>;

// A picture as doubles in 0...1, row 0 first.
struct Picture {
    std::uint64_t width, height;
    std::vector<Rgba> texels;
    const Rgba& at(std::int64_t x, std::int64_t y) const { return texels[y * width + x]; }
};

DeviceRef device() { return Device::systemDefault(); }

TextureRef makeTexture(std::uint64_t width, std::uint64_t height, PixelFormat format,
                       TextureType type = TextureType::type2D) {
    TextureDescriptor d = TextureDescriptor::texture2D(format, width, height, false);
    d.textureType = type;
    d.usage = textureUsageShaderRead | textureUsageShaderWrite;
    return device()->newTextureWithDescriptor(d);
}

// The picture in a texture; RGBA8Unorm rounds to the nearest level.
TextureRef upload(const Picture& p, PixelFormat format) {
    TextureRef t = makeTexture(p.width, p.height, format);
    if (format == PixelFormat::rgba32Float) {
        std::vector<float> f;
        for (const Rgba& c : p.texels)
            f.insert(f.end(), c.begin(), c.end());
        t->replaceRegion(Region::make2D(0, 0, p.width, p.height), 0, f.data(), p.width * 16);
    } else {
        std::vector<std::uint8_t> b;
        for (const Rgba& c : p.texels)
            for (double v : c)
                b.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
        t->replaceRegion(Region::make2D(0, 0, p.width, p.height), 0, b.data(), p.width * 4);
    }
    return t;
}

Picture download(const Texture& t) {
    Picture p{t.width(), t.height(), std::vector<Rgba>(t.width() * t.height())};
    if (t.pixelFormat() == PixelFormat::rgba32Float) {
        std::vector<float> f(p.texels.size() * 4);
        t.getBytes(f.data(), t.width() * 16, Region::make2D(0, 0, t.width(), t.height()), 0);
        for (std::size_t i = 0; i < f.size(); ++i)
            p.texels[i / 4][i % 4] = f[i];
    } else {
        std::vector<std::uint8_t> b(p.texels.size() * 4);
        t.getBytes(b.data(), t.width() * 4, Region::make2D(0, 0, t.width(), t.height()), 0);
        for (std::size_t i = 0; i < b.size(); ++i)
            p.texels[i / 4][i % 4] = b[i];  // levels, 0...255
    }
    return p;
}

// Scales on the device and waits; the destination's texels (levels for RGBA8Unorm).
Picture scaled(const TextureRef& source, std::uint64_t width, std::uint64_t height, PixelFormat format) {
    const LanczosScale scaler(device());
    const TextureRef destination = makeTexture(width, height, format);
    const CommandBufferRef commandBuffer = device()->newCommandQueue()->commandBuffer();
    EXPECT_TRUE(scaler.encode(commandBuffer, source, destination));
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    return download(*destination);
}

// Lanczos-3, straight from its definition: sinc(t) sinc(t/3) inside |t| < 3.
double lanczos3(double t) {
    if (t == 0)
        return 1;
    if (std::fabs(t) >= 3)
        return 0;
    const double a = M_PI * t, b = M_PI * t / 3;
    return std::sin(a) / a * (std::sin(b) / b);
}

// The reference scale as one 2-D sum: output centre (x + 1/2, y + 1/2) sits at source position
// (x + 1/2) sw / dw - 1/2 (likewise y); the filter is stretched by the reduction when shrinking;
// source positions beyond an edge take the edge texel; weights are normalised. Colour is summed
// premultiplied by alpha and divided by the summed alpha afterwards (0 where that is not positive).
Picture reference(const Picture& s, std::uint64_t dw, std::uint64_t dh) {
    Picture out{dw, dh, std::vector<Rgba>(dw * dh)};
    const double rx = double(dw) / s.width, ry = double(dh) / s.height;
    const double fx = std::min(rx, 1.0), fy = std::min(ry, 1.0);
    for (std::uint64_t y = 0; y < dh; ++y)
        for (std::uint64_t x = 0; x < dw; ++x) {
            const double cx = (x + 0.5) / rx - 0.5, cy = (y + 0.5) / ry - 0.5;
            Rgba sum{};
            double total = 0;
            for (std::int64_t j = std::int64_t(std::floor(cy - 3 / fy)); j <= std::int64_t(std::ceil(cy + 3 / fy)); ++j)
                for (std::int64_t i = std::int64_t(std::floor(cx - 3 / fx)); i <= std::int64_t(std::ceil(cx + 3 / fx));
                     ++i) {
                    const double w = lanczos3((i - cx) * fx) * lanczos3((j - cy) * fy);
                    const Rgba& c = s.at(std::clamp<std::int64_t>(i, 0, s.width - 1),
                                         std::clamp<std::int64_t>(j, 0, s.height - 1));
                    for (int k = 0; k < 3; ++k)
                        sum[k] += w * c[k] * c[3];
                    sum[3] += w * c[3];
                    total += w;
                }
            Rgba& o = out.texels[y * dw + x];
            for (int k = 0; k < 3; ++k)
                o[k] = sum[3] > 0 ? sum[k] / sum[3] : 0;
            o[3] = sum[3] / total;
        }
    return out;
}

// Sharp edges and gradients in every channel: a checkerboard of 5-pixel squares in red, a
// horizontal ramp in green, a vertical ramp in blue, a bright block with a dark frame in alpha.
Picture pattern(std::uint64_t w, std::uint64_t h) {
    Picture p{w, h, std::vector<Rgba>(w * h)};
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::uint64_t x = 0; x < w; ++x) {
            const bool block = x > w / 4 && x < w / 2 && y > h / 3 && y < 2 * h / 3;
            p.texels[y * w + x] = {((x / 5 + y / 5) % 2) ? 0.9 : 0.1, double(x) / std::max<std::uint64_t>(w - 1, 1),
                                   double(y) / std::max<std::uint64_t>(h - 1, 1), block ? 1.0 : 0.25};
        }
    return p;
}

// The largest difference in levels between the device's 8-bit result and the reference rounded.
double maxLevelDifference(const Picture& got, const Picture& want) {
    double m = 0;
    for (std::size_t i = 0; i < got.texels.size(); ++i)
        for (int k = 0; k < 4; ++k)
            m = std::max(m, std::fabs(got.texels[i][k] - std::round(std::clamp(want.texels[i][k], 0.0, 1.0) * 255)));
    return m;
}

struct Sizes {
    std::uint64_t sw, sh, dw, dh;
};
std::string label(const Sizes& s) {
    return std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " + std::to_string(s.dw) + "x" +
           std::to_string(s.dh);
}

TEST(LanczosScale, AFlatPictureStaysFlatAtEverySize) {
    const Sizes cases[] = {{64, 48, 32, 24}, {37, 23, 11, 5}, {10, 10, 25, 31}, {16, 16, 16, 16}, {300, 7, 1, 1}};
    const Rgba colour{0.2, 0.4, 0.6, 1.0};  // levels 51, 102, 153, 255
    for (const Sizes& c : cases) {
        SCOPED_TRACE(label(c));
        const Picture flat{c.sw, c.sh, std::vector<Rgba>(c.sw * c.sh, colour)};
        const Picture bytes = scaled(upload(flat, PixelFormat::rgba8Unorm), c.dw, c.dh, PixelFormat::rgba8Unorm);
        const Picture floats = scaled(upload(flat, PixelFormat::rgba32Float), c.dw, c.dh, PixelFormat::rgba32Float);
        for (std::size_t i = 0; i < bytes.texels.size(); ++i)
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(bytes.texels[i][k], std::round(colour[k] * 255)) << "texel " << i;
                ASSERT_NEAR(floats.texels[i][k], colour[k], 1e-5) << "texel " << i;
            }
    }
}

// Scaling by exactly 2 down and up, odd sizes, and one-pixel rows, columns and pictures, in both
// formats, against the reference (8-bit: within one level; float: within 1e-5).
TEST(LanczosScale, MatchesTheReferenceLanczos3) {
    const Sizes cases[] = {
        {64, 48, 32, 24},  // halved
        {32, 24, 64, 48},  // doubled
        {37, 23, 13, 9},   // odd sizes, uneven reductions
        {37, 23, 1, 1},    // one pixel: the whole picture averaged
        {37, 23, 1, 23},   // one column
        {37, 23, 37, 1},   // one row
        {1, 1, 5, 3},      // from one pixel
        {3, 1, 2, 4},      // up in one axis, down in the other
    };
    for (const Sizes& c : cases) {
        SCOPED_TRACE(label(c));
        const Picture source = pattern(c.sw, c.sh);
        // The reference sees the source as the device does: 8-bit levels.
        Picture levels = source;
        for (Rgba& t : levels.texels)
            for (double& v : t)
                v = std::round(v * 255) / 255;
        EXPECT_LE(maxLevelDifference(scaled(upload(source, PixelFormat::rgba8Unorm), c.dw, c.dh, PixelFormat::rgba8Unorm),
                                     reference(levels, c.dw, c.dh)),
                  1.0);

        const Picture got = scaled(upload(source, PixelFormat::rgba32Float), c.dw, c.dh, PixelFormat::rgba32Float);
        const Picture want = reference(source, c.dw, c.dh);
        double m = 0;
        for (std::size_t i = 0; i < got.texels.size(); ++i)
            for (int k = 0; k < 4; ++k)
                m = std::max(m, std::fabs(got.texels[i][k] - want.texels[i][k]));
        EXPECT_LE(m, 1e-5);
    }
}

// A picture symmetric left-right and top-bottom stays so: the result is not shifted inside the
// destination. Even and odd sizes, down and up.
TEST(LanczosScale, ASymmetricPictureGivesASymmetricResult) {
    const Sizes cases[] = {{40, 30, 15, 11}, {40, 30, 17, 8}, {41, 29, 20, 14}, {40, 30, 53, 36}};
    for (const Sizes& c : cases) {
        SCOPED_TRACE(label(c));
        Picture p{c.sw, c.sh, std::vector<Rgba>(c.sw * c.sh)};
        for (std::uint64_t y = 0; y < c.sh; ++y)
            for (std::uint64_t x = 0; x < c.sw; ++x) {
                // Distances to the nearer edge: a sharp frame, a ramp and a step.
                const std::uint64_t ex = std::min(x, c.sw - 1 - x), ey = std::min(y, c.sh - 1 - y);
                p.texels[y * c.sw + x] = {ex < 3 || ey < 2 ? 1.0 : 0.0, double(ex) / c.sw, double(ey) / c.sh,
                                          ex > c.sw / 4 ? 1.0 : 0.5};
            }
        const Picture r = scaled(upload(p, PixelFormat::rgba32Float), c.dw, c.dh, PixelFormat::rgba32Float);
        double m = 0;
        for (std::uint64_t y = 0; y < c.dh; ++y)
            for (std::uint64_t x = 0; x < c.dw; ++x)
                for (int k = 0; k < 4; ++k) {
                    m = std::max(m, std::fabs(r.at(x, y)[k] - r.at(c.dw - 1 - x, y)[k]));
                    m = std::max(m, std::fabs(r.at(x, y)[k] - r.at(x, c.dh - 1 - y)[k]));
                }
        EXPECT_LE(m, 1e-5);
    }
}

// A drawing over a clear background keeps its colour up to its edge: the transparent texels'
// colour (black here, as a clear render leaves it) must not darken the rim, which only fades.
TEST(LanczosScale, AnEdgeOverAClearBackgroundKeepsItsColour) {
    const Rgba red{0.8, 0.2, 0.1, 1.0};  // levels 204, 51, 26
    const Sizes cases[] = {{40, 20, 20, 10}, {40, 20, 10, 5}, {39, 21, 13, 7}};
    for (const Sizes& c : cases) {
        SCOPED_TRACE(label(c));
        Picture p{c.sw, c.sh, std::vector<Rgba>(c.sw * c.sh, Rgba{0, 0, 0, 0})};
        for (std::uint64_t y = 0; y < c.sh; ++y)
            for (std::uint64_t x = c.sw / 2; x < c.sw; ++x)
                p.texels[y * c.sw + x] = red;
        const Picture bytes = scaled(upload(p, PixelFormat::rgba8Unorm), c.dw, c.dh, PixelFormat::rgba8Unorm);
        int rim = 0;
        for (const Rgba& t : bytes.texels) {
            if (t[3] < 32)  // next to nothing covered: its colour is too coarse to judge
                continue;
            rim += t[3] < 250;
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(t[k], std::round(red[k] * 255), 2) << "alpha " << t[3];
        }
        EXPECT_GT(rim, 0);  // the edge was looked at, not only the inside
        // Where nothing at all is covered the colour is 0.
        const Picture floats = scaled(upload(p, PixelFormat::rgba32Float), c.dw, c.dh, PixelFormat::rgba32Float);
        EXPECT_EQ(floats.at(0, 0), (Rgba{0, 0, 0, 0}));
    }
}

TEST(LanczosScale, UnsuitableInputsEncodeNothing) {
    const LanczosScale scaler(device());
    ASSERT_TRUE(scaler.valid());
    const TextureRef good = makeTexture(8, 8, PixelFormat::rgba8Unorm);
    const TextureRef destination = makeTexture(4, 4, PixelFormat::rgba8Unorm);
    struct Case {
        const char* what;
        TextureRef source, destination;
    };
    const Case cases[] = {
        {"no source", nullptr, destination},
        {"no destination", good, nullptr},
        {"a 1-D source", makeTexture(8, 1, PixelFormat::rgba8Unorm, TextureType::type1D), destination},
        {"an array destination", good, makeTexture(4, 4, PixelFormat::rgba8Unorm, TextureType::type2DArray)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandBufferRef commandBuffer = device()->newCommandQueue()->commandBuffer();
        EXPECT_FALSE(scaler.encode(commandBuffer, c.source, c.destination));
        // Nothing was left open: the command buffer still takes an encoder.
        EXPECT_TRUE(commandBuffer->computeCommandEncoder());
    }
    // A command buffer with an encoder open takes no other.
    const CommandBufferRef busy = device()->newCommandQueue()->commandBuffer();
    const auto open = busy->blitCommandEncoder();
    EXPECT_FALSE(scaler.encode(busy, good, destination));
    // No device: nothing to encode with.
    EXPECT_FALSE(LanczosScale(nullptr).valid());
    EXPECT_FALSE(LanczosScale(nullptr).encode(device()->newCommandQueue()->commandBuffer(), good, destination));
}

}  // namespace
