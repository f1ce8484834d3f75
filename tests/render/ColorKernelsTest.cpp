// "colorize" and "colorbar" against double-precision references of their rules.
#include "render/MetalKernel.h"

#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orbelle;
using test::Rgba;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaNValue = std::numeric_limits<float>::quiet_NaN();

// Three entries with distinct channels, so every interpolation shows.
const std::vector<Rgba> kTable = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 0.5f}};
// The three colours differ from each other and from the table's entries, and the NaN colour also
// has its own alpha, so a value sent to the wrong branch shows in at least one channel.
const Rgba kMin = {0.1f, 0.2f, 0.3f, 1}, kMax = {0.9f, 0.8f, 0.7f, 1}, kNan = {0.5f, 0.5f, 0.5f, 0.25f};
const Rgba kBackground = {0.25f, 0.5f, 0.75f, 1};

// The table at t, straight lines between entries, in double.
Rgba tableAt(const std::vector<Rgba>& table, double t) {
    // Clamping comes before scaling, so the position stays within 0 to 2 for the three-entry
    // table; t = 0.75 gives 1.5, halfway from green to blue.
    const double pos = std::clamp(t, 0.0, 1.0) * double(table.size() - 1);
    // The lower index stops at size - 2. At t = 1 the position is 2, so this picks entry 1 with a
    // fraction of 1, where entry 2 would make table[i + 1] read past the end. The table must hold
    // at least two entries.
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(pos), table.size() - 2);
    const double f = pos - double(i);
    Rgba c;
    for (int k = 0; k < 4; ++k)
        c[k] = static_cast<float>(table[i][k] + (double(table[i + 1][k]) - table[i][k]) * f);
    return c;
}

// Reference rule for one value. NaN has to be tested first because its comparisons are false and
// it would fall through to the table. Both ends of the range belong to the table. When low is
// above high, a number is either below low or else above high, so the interpolation is not
// reached.
Rgba colorOf(float v, double low, double high) {
    if (std::isnan(v))
        return kNan;
    if (v < low)
        return kMin;
    if (v > high)
        return kMax;
    // With equal ends, the one value left here is that end itself, and the special case takes the
    // first entry instead of dividing 0 by 0. The difference is formed in double, so a range
    // nearly as wide as the floats does not overflow.
    return tableAt(kTable, high == low ? 0.0 : (v - low) / (high - low));
}

// The tolerance is absolute and applies per channel, alpha included; `where` names the texel in a
// failure message.
void expectColor(const Rgba& got, const Rgba& want, const std::string& where) {
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-6) << where << " channel " << k;
}

// Colours an nside map of `values` with range [low, high]; returns the texture.
gpu::TextureRef colorize(std::int64_t nside, const std::vector<float>& values, float low, float high) {
    // Built on the first call and reused by the later ones.
    static const render::MetalKernel kernel("colorize");
    auto texture = test::newTexture(gpu::TextureType::type2DArray, nside, nside, 12);
    // -1 is outside the colours used here, so a texel the kernel skips fails the comparison
    // instead of passing by chance.
    test::fillTexture(texture, {-1, -1, -1, -1});
    // The kernel tells these colours apart by position: min, max, NaN. The range that follows is
    // likewise low, then high.
    const Rgba colors[3] = {kMin, kMax, kNan};
    const float range[2] = {low, high};
    const auto n = static_cast<std::uint64_t>(nside);
    // Values, colours and range are bound in that order, then the table and the output. The grid
    // is one thread per texel: n by n for twelve slices.
    test::runPass(kernel,
                     {test::floatBuffer(values), test::bufferOf(colors, sizeof colors),
                      test::bufferOf(range, sizeof range)},
                     {test::tableTexture(kTable), texture}, gpu::Size{n, n, 12});
    return texture;
}

void expectColorized(std::int64_t nside, const std::vector<float>& values, float low, float high) {
    const auto texture = colorize(nside, values, low, high);
    const auto n = static_cast<std::uint64_t>(nside);
    for (std::uint64_t f = 0; f < 12; ++f)
        for (std::uint64_t y = 0; y < n; ++y)
            for (std::uint64_t x = 0; x < n; ++x) {
                // A face owns n * n consecutive values, so face 2 at nside 4 starts at 32;
                // interleave then gives the pixel's place within the face.
                const std::uint64_t pixel = f * n * n + test::interleave(x, y);
                expectColor(test::texel(texture, x, y, f), colorOf(values[pixel], low, high),
                            "face " + std::to_string(f) + " texel " + std::to_string(x) + "," +
                                std::to_string(y) + " pixel " + std::to_string(pixel));
            }
}

}  // namespace

TEST(Colorize, EveryTexelShowsItsNestedPixel) {
    // nside 4: a ramp over the range with the special values spread over the faces.
    const std::int64_t nside = 4;
    std::vector<float> values(12 * nside * nside);
    // The ramp runs from -2 to 2 against a range of -1 to 2, so about a quarter of it lies below
    // the low end. Nothing in the ramp is above the high end; the overrides supply those values.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = -2.0f + 4.0f * float(i) / float(values.size() - 1);
    values[3] = kNaNValue;
    values[17] = kInf;
    values[40] = -kInf;
    values[77] = -1.6375e30f;
    values[101] = 2.0f;    // the high end itself: the last entry
    values[150] = -1.0f;   // the low end itself: the first entry
    values[151] = 5.0f;    // above
    values[190] = -1.5f;   // below
    expectColorized(nside, values, -1.0f, 2.0f);
}

TEST(Colorize, Nside1LeavesTexelsOutsideTheFaceAlone) {
    // Twelve faces of one texel each; the 32 x 32 groups' extra threads must not spill
    // into the neighbouring slices.
    const std::vector<float> values = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // Face f gets t = f / 11, a different colour per slice, so a write into a neighbouring slice
    // would be noticed.
    expectColorized(1, values, 0.0f, 11.0f);
}

TEST(Colorize, DegenerateRanges) {
    // Twelve values, one per face at nside 1: ordinary numbers, NaN, both infinities and
    // magnitudes near the float limit.
    const std::vector<float> values = {-1, 0, 0.5f, 1, 2, kNaNValue, kInf, -kInf, 1e30f, -1e30f, 3e38f, -3e38f};
    struct Case {
        const char* what;
        float low, high;
    };
    // With ends 1 and 1, the value 1 takes the first entry. With 1 and 0, 0.5 takes the min colour
    // and 1 the max colour. In the wide range, 3e38 - (-3.4e38) is 6.4e38, more than a float can
    // hold. In the last range, -1e30 is an inside value at t of about 0.39.
    const Case cases[] = {
        {"equal ends", 1.0f, 1.0f},
        {"low above high", 1.0f, 0.0f},
        {"as wide as the floats", -3.4e38f, 3.4e38f},
        {"bad-pixel value as low end", -1.6375e30f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectColorized(1, values, c.low, c.high);
    }
}

namespace {

// The struct is copied to the kernel byte for byte, so the order of the six floats is part of the
// contract: u = m00 x + m01 y + ox and v = m10 x + m11 y + oy.
struct BarTransform {
    float m00, m10, m01, m11, ox, oy;  // column by column, then the offset
};

gpu::TextureRef drawBar(std::uint64_t width, std::uint64_t height, const BarTransform& m,
                        gpu::PixelFormat format = gpu::PixelFormat::rgba32Float) {
    static const render::MetalKernel kernel("colorbar");
    auto target = test::newTexture(gpu::TextureType::type2D, width, height, 1, format);
    test::runPass(kernel, {test::bufferOf(&m, sizeof m), test::bufferOf(&kBackground, sizeof kBackground)},
                     {test::tableTexture(kTable), target});
    return target;
}

}  // namespace

TEST(Colorbar, TableInsideTheUnitSquareBackgroundElsewhere) {
    // Binary fractions, so the square's edges fall exactly on pixel centres (and count as inside).
    struct Case {
        const char* what;
        std::uint64_t width, height;
        BarTransform m;
    };
    const Case cases[] = {
        // At the centre (x + 1/2, y + 1/2): u = x/32 - 1/8 (0 at x = 4, 1 at x = 36),
        // v = 5/4 - y/4 (rows 1-5).
        {"horizontal bar", 40, 8, {1.0f / 32, 0, 0, -0.25f, -0.140625f, 1.375f}},
        // u = y/32 - 1/8 runs down the rows, v = x/4 - 1/4: columns are columns.
        {"vertical bar", 8, 40, {0, 0.25f, 1.0f / 32, 0, -0.140625f, -0.375f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto target = drawBar(c.width, c.height, c.m);
        int inside = 0;
        for (std::uint64_t y = 0; y < c.height; ++y)
            for (std::uint64_t x = 0; x < c.width; ++x) {
                const double u = double(c.m.m00) * (x + 0.5) + double(c.m.m01) * (y + 0.5) + c.m.ox;
                const double v = double(c.m.m10) * (x + 0.5) + double(c.m.m11) * (y + 0.5) + c.m.oy;
                const bool in = u >= 0 && u <= 1 && v >= 0 && v <= 1;
                inside += in;
                expectColor(test::texel(target, x, y), in ? tableAt(kTable, u) : kBackground,
                            std::to_string(x) + "," + std::to_string(y));
            }
        EXPECT_EQ(inside, 33 * 5);
    }
}

TEST(Colorbar, EightBitTargetGetsRoundedLevels) {
    const auto target = drawBar(40, 8, {1.0f / 32, 0, 0, -0.25f, -0.140625f, 1.375f}, gpu::PixelFormat::rgba8Unorm);
    const auto* first = reinterpret_cast<const std::uint8_t*>(target->texelPointer(4, 3, 0));
    const auto* middle = reinterpret_cast<const std::uint8_t*>(target->texelPointer(20, 3, 0));
    const auto* outside = reinterpret_cast<const std::uint8_t*>(target->texelPointer(0, 0, 0));
    EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<int>(middle, middle + 4), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(std::vector<int>(outside, outside + 4), (std::vector<int>{64, 128, 191, 255}));
}
