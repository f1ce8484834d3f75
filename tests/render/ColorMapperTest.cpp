// The colour mapper end to end: a map's colour texture from its values, a scheme's
// table, the range and three colours; per-pass parameters; order after a transform.
#include "render/ColorMapper.h"
#include "render/DataTransformer.h"
#include "render/MetalKernel.h"
#include "render/ProjectionGeometry.h"
#include "data/CpuMap.h"

#include "DeviceGate.h"
#include "KernelTestSupport.h"
#include "TestMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace orbelle;
using test::Rgba;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The table at t, straight lines between entries, in double.
Rgba tableAt(const render::ColorTable& table, double t) {
    // pos counts in entries: with 3 entries, t = 0.75 gives pos 1.5, so i = 1 and f = 0.5, halfway
    // between the last two.
    const double pos = std::clamp(t, 0.0, 1.0) * double(table.size() - 1);
    // The cap makes t = 1 use the last pair with f = 1 instead of reading past the end. The table
    // needs at least two entries, or size() - 2 wraps around.
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(pos), table.size() - 2);
    const double f = pos - double(i);
    Rgba c;
    for (int k = 0; k < 4; ++k)
        c[k] = static_cast<float>(table[i][k] + (double(table[i + 1][k]) - table[i][k]) * f);
    return c;
}

// The colours for values below the range, above it, and NaN, in the order in which colorize takes
// them.
struct Palette {
    QColor min, max, nan;
};

// Expects every texel of `map` to show its pixel's colour under the palette and range.
void expectColored(const data::Map& map, const std::vector<float>& values, data::ColorScheme scheme,
                   const Palette& p, double low, double high) {
    // Texels are read straight from the texture's memory, so the caller must first wait for the
    // device to be idle. The range needs low < high: equal ends would divide zero by zero for a
    // value lying on them.
    const auto texture = map.texture();
    // An 8-bit texture holds each channel rounded to the nearest of 255 steps.
    const double tolerance = texture->pixelFormat() == gpu::PixelFormat::rgba8Unorm ? 0.5 / 255 + 1e-6 : 1e-5;
    const auto n = static_cast<std::uint64_t>(map.nside());
    for (std::uint64_t f = 0; f < 12; ++f)
        for (std::uint64_t y = 0; y < n; ++y)
            for (std::uint64_t x = 0; x < n; ++x) {
                // Values are in NESTED order, face after face. For n = 4, texel (3, 1) of face 2
                // is pixel 2 * 16 + 7 = 39, as x = 3 sets bits 0 and 2 and y = 1 sets bit 1.
                const float v = values[f * n * n + test::interleave(x, y)];
                // NaN is tested first because it fails both comparisons and would otherwise reach
                // the table. The limits are narrowed to float, the precision in which the mapper's
                // range buffer holds them; a value equal to a limit still takes its colour from
                // the table.
                const Rgba want = std::isnan(v) ? render::rgbaComponents(p.nan)
                                  : v < float(low)  ? render::rgbaComponents(p.min)
                                  : v > float(high) ? render::rgbaComponents(p.max)
                                                    : tableAt(render::colorTable(scheme), (v - low) / (high - low));
                const Rgba got = test::texel(texture, x, y, f);
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(got[k], want[k], tolerance) << "face " << f << " texel " << x << "," << y << " channel " << k;
            }
}

}  // namespace

TEST(ColorMapper, ColorsEveryTexelOfTheMap) {
    const render::ColorMapper mapper;
    std::vector<float> values(12 * 4 * 4);
    // The ramp runs from -20 to 171, so the range -10 to 150 leaves pixels beyond both ends.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) - 20.0f;
    values[5] = kNaN;
    // Gets no colour of its own: it is a number below the range and must show the min colour, not
    // the NaN one.
    values[9] = -1.6375e30f;
    const test::TestMap map(4, values, -20, 171);
    // The max colour is specified in HSV, so its RGB components have to be converted, and the NaN
    // colour's alpha of 128 shows whether alpha reaches the texture.
    const Palette palette{QColor(10, 20, 30), QColor::fromHsvF(0.5f, 1, 1), QColor(0, 255, 0, 128)};
    for (data::ColorScheme scheme : {data::ColorScheme::planck, data::ColorScheme::cmb, data::ColorScheme::freq}) {
        SCOPED_TRACE(std::string(data::title(scheme)));
        mapper.colorize(map, *render::colormap(scheme), palette.min, palette.max, palette.nan, -10.0, 150.0);
        // Each scheme recolours the same texture, so this pass must finish before the texels are
        // checked and the next one starts.
        gpu::Device::systemDefault()->waitUntilIdle();
        expectColored(map, values, scheme, palette, -10.0, 150.0);
    }
}

TEST(ColorMapper, BuffersHoldTheLatestCallAsGiven) {
    const render::ColorMapper mapper;
    const test::TestMap map(1, std::vector<float>(12, 0.5f), 0.5, 0.5);
    mapper.colorize(map, *render::colormap(data::ColorScheme::grey), QColor(Qt::red), QColor(), QColor(0, 0, 255, 0),
                    5.0, 1.0);  // an inverted range is passed through
    float colors[12], range[2];
    // Read before any wait: the parameters must be in the buffers once colorize returns. Buffer 0
    // holds min, max and NaN colours as four floats each, buffer 1 holds low and high.
    std::memcpy(colors, mapper.buffers()[0]->contents(), sizeof colors);
    std::memcpy(range, mapper.buffers()[1]->contents(), sizeof range);
    // The invalid QColor() is expected as four zeros, alpha included. The transparent blue keeps
    // its blue of 1, so colours are not premultiplied by alpha.
    const float wantColors[12] = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(colors[i], wantColors[i]) << i;
    EXPECT_EQ(range[0], 5.0f);
    EXPECT_EQ(range[1], 1.0f);
    gpu::Device::systemDefault()->waitUntilIdle();
    // 0.5 lies below 5: every one of the twelve texels (nside 1) shows the min colour.
    for (std::uint64_t f = 0; f < 12; ++f)
        EXPECT_EQ(test::texel(map.texture(), 0, 0, f), (Rgba{1, 0, 0, 1}));
}

TEST(ColorMapper, PendingPassesKeepTheirOwnColorsAndReadTheTransformBeforeThem) {
    // One mapper serves both passes below, so parameters shared between calls would let the second
    // palette and range show up in the first map.
    const render::ColorMapper mapper;
    const render::DataTransformer transformer;
    std::vector<float> values(12 * 2 * 2);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) * 0.5f - 6.0f;
    const test::TestMap source(2, values, -6.0, 17.5);
    // A separate map with the same values, so that the second pass does not overwrite the texture
    // of the first.
    const test::TestMap other(2, values, -6.0, 17.5);
    const Palette first{QColor(Qt::blue), QColor(Qt::yellow), QColor(Qt::gray)};
    const Palette second{QColor(Qt::cyan), QColor(Qt::magenta), QColor(Qt::black)};
    const auto scheme = data::ColorScheme::hot;
    {
        // The gate's destructor opens it as well, so a failed ASSERT below cannot leave the worker
        // spinning.
        test::DeviceGate gate;  // everything below stays pending until the gate opens
        const auto out = transformer.transform(source, data::DataTransform::atan, nullptr, 1.0, 0.0);
        ASSERT_TRUE(out);
        // Encoded while the transform is still pending, so out's values do not exist yet; the
        // colours come out right only if the passes run in commit order.
        mapper.colorize(*out, *render::colormap(scheme), first.min, first.max, first.nan, -1.0, 1.0);
        mapper.colorize(other, *render::colormap(scheme), second.min, second.max, second.nan, 0.0, 5.0);
        // Must come before the wait, which would otherwise never return: the gate's pass spins
        // until it is opened.
        gate.open();
        gpu::Device::systemDefault()->waitUntilIdle();
        std::vector<float> transformed(values.size());
        // The transform's argument 1.0 is subtracted before the arctangent. The smallest value,
        // -6, becomes atan(-7), about -1.43, and falls below the range; 17.5 becomes about 1.51
        // and lies above it.
        for (std::size_t i = 0; i < values.size(); ++i)
            transformed[i] = std::atan(values[i] - 1.0f);
        expectColored(*out, transformed, scheme, first, -1.0, 1.0);
    }
    expectColored(other, values, scheme, second, 0.0, 5.0);
}

TEST(ColorMapperDeathTest, NoDeviceIsFatal) {
    // The threadsafe style runs the statement in a freshly started process rather than a bare
    // fork, which would copy only the calling thread. Disabling the device there leaves it
    // available to the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            gpu::Device::setSystemDefaultDisabled(true);
            render::ColorMapper mapper;
        },
        "Metal Framework could not be initalized");
}

namespace {

// Draws `map` (its colour texture) with `kernel` into a new RGBA8 target of 96 x 48, lit.
std::vector<std::uint8_t> picture(const std::string& kernel, render::Projection projection, const data::Map& map) {
    const auto device = gpu::Device::systemDefault();
    constexpr int width = 96, height = 48;
    const render::ViewTransform transform =
        render::viewTransform(projection, width, height, 0, 0, 0, 0.1, 4, false, true);
    const render::Matrix3 rotation = render::identityMatrix();
    // The light's first three components form a unit vector: 0.36 + 0 + 0.64 = 1.
    const kernels::float4 background{0.1f, 0.2f, 0.3f, 1}, light{0.6f, 0.0f, 0.8f, 0.7f};
    gpu::TextureDescriptor d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::rgba8Unorm, width, height, false);
    d.usage = gpu::textureUsageShaderRead | gpu::textureUsageShaderWrite;
    const gpu::TextureRef target = device->newTextureWithDescriptor(d);
    // The buffers are bound by position, so their order must match the kernel's. runPass returns
    // after completion, so the target can be read at once.
    test::runPass(render::MetalKernel(kernel),
                  {device->newBufferWithBytes(&transform, sizeof transform),
                   device->newBufferWithBytes(&rotation, sizeof rotation),
                   device->newBufferWithBytes(&background, sizeof background), device->newBufferWithBytes(&light, sizeof light)},
                  {map.texture(), target});
    std::vector<std::uint8_t> out(target->bytesPerImage());
    target->getBytes(out.data(), target->bytesPerRow(), gpu::Region::make2D(0, 0, width, height), 0);
    return out;
}

}  // namespace

// A file's map is coloured into an 8-bit texture: each channel is rounded once, so the lit
// picture of every projection is at most one step of 255 away from the one drawn from floats.
TEST(ColorMapper, AnEightBitMapTextureDrawsWithinOneStepOfTheFloatPicture) {
    const render::ColorMapper mapper;
    constexpr std::int64_t nside = 8, npix = 12 * nside * nside;
    std::vector<float> values(npix);
    // The sine spans -40 to 40 and the remainder adds 0 to 6, which keeps finite values within the
    // -40 to 46 given to both maps and lets some fall outside the colour range -30 to 40.
    for (std::int64_t p = 0; p < npix; ++p)
        values[p] = std::sin(0.37f * float(p)) * 40.0f + float(p % 7);
    values[3] = kNaN;
    values[100] = std::numeric_limits<float>::infinity();
    data::FloatBlock block(new float[npix]);
    std::copy(values.begin(), values.end(), block.get());
    // The map takes over the block, so the expectations below use values, which keeps its own
    // copy.
    const data::CpuMap eight(nside, std::move(block), -40, 46);
    const test::TestMap floats(nside, values, -40, 46);  // an RGBA32Float texture
    // The comparison means something only if the two maps really differ in texture format.
    ASSERT_EQ(eight.texture()->pixelFormat(), gpu::PixelFormat::rgba8Unorm);
    ASSERT_EQ(floats.texture()->pixelFormat(), gpu::PixelFormat::rgba32Float);
    const Palette palette{QColor(10, 20, 30), QColor(250, 240, 7), QColor(0, 255, 0, 128)};
    // The casts give the list one element type; pointers to two different map classes would not
    // deduce.
    for (const data::Map* map : {static_cast<const data::Map*>(&eight), static_cast<const data::Map*>(&floats)})
        mapper.colorize(*map, *render::colormap(data::ColorScheme::planck), palette.min, palette.max, palette.nan,
                        -30.0, 40.0);
    gpu::Device::systemDefault()->waitUntilIdle();
    // Checks the stored bytes first, so that a difference in the pictures below cannot come from
    // wrong colouring.
    expectColored(eight, values, data::ColorScheme::planck, palette, -30.0, 40.0);

    for (render::Projection p : {render::Projection::mollweide, render::Projection::hammer, render::Projection::lambert,
                                 render::Projection::isometric, render::Projection::gnomonic,
                                 render::Projection::mercator, render::Projection::cylindrical,
                                 render::Projection::werner}) {
        const std::string kernel = std::string(data::caseName(p)) + "_data";
        SCOPED_TRACE(kernel);
        const std::vector<std::uint8_t> a = picture(kernel, p, eight), b = picture(kernel, p, floats);
        ASSERT_EQ(a.size(), b.size());
        // Rounding twice can shift a byte by one: a channel at 12.4 steps is stored as 12, and
        // shading by 0.7 would give 8.4, drawn as 8, against 8.68, drawn as 9. differing counts
        // channel bytes, not pixels.
        int worst = 0, differing = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            differing += a[i] != b[i];
        }
        EXPECT_LE(worst, 1);
        // Some bytes must differ, or the bound above would also hold if both pictures were drawn
        // from the same texture or left blank.
        EXPECT_GT(differing, 0) << "the two textures should not be the same picture";
    }
}
