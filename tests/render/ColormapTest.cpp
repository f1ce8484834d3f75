// The colour tables, the shared colour map of each scheme with its texture, and the
// conversion of toolkit colours for GPU passes.
#include "render/ColorTables.h"
#include "render/Colormap.h"

#include "gpu/Device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace orbelle;
using render::ColorEntry;
using render::ColorTable;

namespace {

// Levels are on the 0 to 255 scale but held as doubles, because some tables have fractional nodes
// such as 249.9.
struct Level {
    int row;
    double red, green, blue;
};

// Entry `row` holds these levels exactly (level / 255 as a float) with alpha 1.
void expectLevels(const ColorTable& table, const Level& l) {
    SCOPED_TRACE(::testing::Message() << "row " << l.row);
    // Guards the indexing below. A failed ASSERT leaves this helper but not the calling test.
    ASSERT_LT(l.row, int(table.size()));
    EXPECT_EQ(table[l.row][0], float(l.red / 255.0));
    EXPECT_EQ(table[l.row][1], float(l.green / 255.0));
    EXPECT_EQ(table[l.row][2], float(l.blue / 255.0));
    EXPECT_EQ(table[l.row][3], 1.0f);
}

}  // namespace

TEST(ColorTables, EverySchemeHasItsTableWithOpaqueEntries) {
    using enum data::ColorScheme;
    const std::pair<data::ColorScheme, std::size_t> sizes[] = {{planck, 256}, {cmb, 100},  {grey, 100}, {hot, 100},
                                                               {cold, 100},   {freq, 256}, {grv, 100},  {bgry, 100}};
    for (const auto& [scheme, size] : sizes) {
        SCOPED_TRACE(std::string(data::title(scheme)));
        const ColorTable& table = render::colorTable(scheme);
        EXPECT_EQ(table.size(), size);
        // Alpha is exactly 1 and the colour channels stay within 0 to 1, ends included.
        for (const ColorEntry& e : table) {
            EXPECT_EQ(e[3], 1.0f);
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(e[k], 0.0f);
                EXPECT_LE(e[k], 1.0f);
            }
        }
    }
}

TEST(ColorTables, PlanckFollowsItsIntegerRule) {
    const ColorTable& t = render::planckTable();
    // Row 86 shows that the floor goes towards minus infinity: red is floor(255 / 42) = 6, while
    // blue is 255 + floor(-38 / 42) = 254, where cutting towards zero would leave 255.
    for (const Level& l : {Level{0, 0, 0, 255}, {42, 0, 112, 255}, {85, 0, 221, 255}, {86, 6, 221, 254},
                           {127, 255, 237, 217}, {128, 255, 235, 211}, {255, 100, 0, 0}})
        expectLevels(t, l);

    // Every row, from the nodes: a + floor((b - a)(i - i0)/(i1 - i0)).
    const Level nodes[] = {{0, 0, 0, 255},     {42, 0, 112, 255}, {85, 0, 221, 255}, {127, 255, 237, 217},
                           {170, 255, 180, 0}, {212, 255, 75, 0}, {255, 100, 0, 0}};
    for (std::size_t k = 0; k + 1 < std::size(nodes); ++k) {
        const Level &a = nodes[k], &b = nodes[k + 1];
        // Both ends are included, so an inner node is checked from the segment on either side, and
        // the two must agree.
        for (int i = a.row; i <= b.row; ++i) {
            // Multiplying before dividing keeps the far end exact: at the last row the product is
            // divided by the factor it was just multiplied by. Row 128 has green 237 + floor(-57 /
            // 43) = 235.
            auto level = [&](double x, double y) { return x + std::floor((y - x) * (i - a.row) / (b.row - a.row)); };
            expectLevels(t, {i, level(a.red, b.red), level(a.green, b.green), level(a.blue, b.blue)});
        }
    }
}

TEST(ColorTables, GreyIsTheFloorOfItsRamp) {
    const ColorTable& t = render::greyTable();
    for (int i = 0; i < 100; ++i) {
        // Row 1 is 255 / 99 = 2.58, cut to 2, and row 99 is exactly 255. Multiplying first avoids
        // a last row that lands just under 255 and drops to 254.
        const double level = std::floor(255.0 * i / 99.0);
        expectLevels(t, {i, level, level, level});
    }
    EXPECT_EQ(t[1][0], float(2 / 255.0));
}

TEST(ColorTables, FreqRampsBetweenItsNodes) {
    const ColorTable& t = render::freqTable();
    // The nodes are mostly 13 rows apart, with shorter segments around 76 and at the end. Rows 76
    // and 77 have the same colour, which makes a flat step of one row.
    const Level nodes[] = {{0, 0, 0, 255},          {13, 10, 20, 255},          {26, 30, 184, 255},
                           {39, 80, 235, 255},      {52, 191, 239, 250},        {65, 228, 240, 245},
                           {76, 241, 241, 212},     {77, 241, 241, 212},        {88, 245, 240, 175},
                           {101, 248, 235, 130},    {114, 249.9, 204, 38.25},   {127, 242.25, 153, 12.75},
                           {140, 204, 76.5, 0},     {153, 165, 32, 32},         {166, 114, 0, 32},
                           {179, 127.5, 127.5, 153}, {192, 178.5, 178.5, 204},  {205, 204, 204, 229.5},
                           {218, 229.5, 229.5, 242.25}, {231, 242.25, 242.25, 249.9}, {244, 247.35, 247.35, 252.45},
                           {255, 252.45, 252.45, 255}};
    for (std::size_t k = 0; k + 1 < std::size(nodes); ++k) {
        const Level &a = nodes[k], &b = nodes[k + 1];
        for (int i = a.row; i <= b.row; ++i) {
            SCOPED_TRACE(::testing::Message() << "row " << i);
            const double f = double(i - a.row) / (b.row - a.row);
            // The tolerance is on the 0 to 1 scale, far less than one level, so a table rounded to
            // whole levels would fail.
            EXPECT_NEAR(t[i][0], (a.red + (b.red - a.red) * f) / 255, 2e-6);
            EXPECT_NEAR(t[i][1], (a.green + (b.green - a.green) * f) / 255, 2e-6);
            EXPECT_NEAR(t[i][2], (a.blue + (b.blue - a.blue) * f) / 255, 2e-6);
        }
    }
    // Row 1 keeps its fraction: red is 10 / 13, about 0.77 of a level, where the planck rule would
    // have cut it to 0.
    EXPECT_NEAR(t[1][0] * 255, 10.0 / 13, 1e-4);
    EXPECT_NEAR(t[1][1] * 255, 20.0 / 13, 1e-4);
    // The two equal nodes must give identical entries, not just close ones.
    EXPECT_EQ(t[76], t[77]);
}

TEST(ColorTables, HundredRowTablesHoldWholeLevelsNearTheirLines) {
    struct Case {
        const char* name;
        const ColorTable& table;
        // The largest distance, in levels, that a channel may have from the straight line between
        // two listed rows.
        double within;
        std::vector<Level> rows;
    };
    // The listed rows are the corners of each table and are matched exactly. Rows between them are
    // held only to whole levels near the line, so the test does not fix how they are rounded.
    const Case cases[] = {
        {"cmb", render::cmbTable(), 6,
         {{0, 0, 0, 131}, {13, 0, 0, 255}, {38, 0, 255, 255}, {63, 255, 255, 0}, {88, 255, 0, 0}, {99, 131, 0, 0}}},
        {"cold", render::coldTable(), 4,
         {{0, 0, 0, 0}, {37, 0, 0, 128}, {38, 0, 2, 131}, {73, 0, 148, 255}, {74, 0, 151, 255}, {75, 5, 156, 255},
          {99, 255, 255, 255}}},
        {"hot", render::hotTable(), 4,
         {{0, 0, 0, 0}, {46, 170, 0, 0}, {47, 175, 1, 0}, {69, 255, 107, 0}, {74, 255, 132, 0}, {75, 255, 137, 11},
          {99, 255, 255, 255}}},
        {"bgry", render::bgryTable(), 5,
         {{0, 0, 0, 0},     {12, 0, 0, 62},    {13, 0, 3, 68},     {19, 0, 50, 100}, {31, 0, 146, 100},
          {32, 0, 150, 93}, {37, 0, 150, 53},  {43, 0, 141, 6},    {44, 7, 137, 0},  {49, 105, 105, 0},
          {50, 120, 100, 0}, {56, 200, 0, 0},  {57, 201, 4, 0},    {99, 255, 255, 0}}},
        {"grv", render::grvTable(), 12,
         {{0, 0, 0, 0},      {1, 0, 72, 0},      {5, 0, 108, 0},    {11, 0, 252, 0},
          {28, 252, 0, 0},   {29, 252, 0, 0},    {78, 164, 0, 255}, {85, 150, 0, 255},
          {86, 151, 8, 255}, {92, 200, 128, 255}, {98, 252, 252, 255}, {99, 255, 255, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.table.size(), 100u);
        for (const Level& l : c.rows)
            expectLevels(c.table, l);
        for (std::size_t k = 0; k + 1 < c.rows.size(); ++k) {
            const Level &a = c.rows[k], &b = c.rows[k + 1];
            for (int i = a.row; i <= b.row; ++i) {
                SCOPED_TRACE(::testing::Message() << "row " << i);
                const double f = double(i - a.row) / (b.row - a.row);
                const double line[3] = {a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f,
                                        a.blue + (b.blue - a.blue) * f};
                for (int ch = 0; ch < 3; ++ch) {
                    // Scaling the stored float back by 255 leaves a tiny error, hence the small
                    // tolerance in the whole-level check.
                    const double level = c.table[i][ch] * 255.0;
                    EXPECT_NEAR(level, std::round(level), 1e-4) << "a whole level";
                    // In hot, row 1 lies between rows 0 and 46, where red goes from 0 to 170. The
                    // line gives about 3.7, so with a limit of 4 a red level from 0 to 7 passes.
                    EXPECT_LE(std::fabs(level - line[ch]), c.within);
                }
            }
        }
    }
}

TEST(Colormap, OneSharedMapPerScheme) {
    for (data::ColorScheme scheme : data::Preference<data::ColorScheme>::allCases()) {
        SCOPED_TRACE(std::string(data::title(scheme)));
        const render::ColormapRef& a = render::colormap(scheme);
        ASSERT_TRUE(a);
        // Compares the handles, so a second map with an equal table would fail; the next check
        // compares the table's contents.
        EXPECT_EQ(a, render::colormap(scheme));
        EXPECT_EQ(a->lut(), render::colorTable(scheme));
        // Planck would be compared with itself, so it is skipped. The others are compared with
        // planck alone, not with one another.
        if (scheme != data::ColorScheme::planck) {
            EXPECT_NE(a, render::colormap(data::ColorScheme::planck));
        }
    }
}

TEST(Colormap, TextureHoldsTheTableAndIsMadeOnce) {
    const render::ColormapRef& planck = render::colormap(data::ColorScheme::planck);
    const gpu::TextureRef t = planck->texture();
    ASSERT_TRUE(t);
    // A repeated request must return the same texture object, not an equal copy.
    EXPECT_EQ(t, planck->texture());
    EXPECT_EQ(t->textureType(), gpu::TextureType::type1D);
    EXPECT_EQ(t->pixelFormat(), gpu::PixelFormat::rgba32Float);
    EXPECT_EQ(t->width(), 256u);
    EXPECT_EQ(t->height(), 1u);
    std::vector<ColorEntry> texels(256);
    // One texel is four floats, 16 bytes, so the row of 256 is 4096 bytes. The data must match the
    // table exactly, since the format stores full floats.
    t->getBytes(texels.data(), 16 * 256, gpu::Region::make1D(0, 256), 0);
    EXPECT_EQ(texels, planck->lut());

    // Many first requests at once still make one texture.
    render::Colormap fresh(render::hotTable());
    // Sized before the threads start, because they hold references to its elements. Each thread
    // writes its own slot, and the slots are compared after the joins.
    std::vector<gpu::TextureRef> got(8);
    std::vector<std::thread> threads;
    for (auto& g : got)
        threads.emplace_back([&fresh, &g] { g = fresh.texture(); });
    for (auto& th : threads)
        th.join();
    for (const auto& g : got)
        EXPECT_EQ(g, got[0]);
}

TEST(Colormap, EndColorsAreSrgbToolkitColors) {
    const QColor planckLast = render::colormap(data::ColorScheme::planck)->lastColor();
    EXPECT_EQ(planckLast.spec(), QColor::Rgb);
    // Planck's last row has red level 100. QColor stores channels as 16-bit integers, and 100 /
    // 255 is exactly 25700 / 65535, so a tight tolerance works.
    EXPECT_NEAR(planckLast.redF(), 100 / 255.0, 1e-6);
    EXPECT_EQ(planckLast.greenF(), 0.0f);
    EXPECT_EQ(planckLast.blueF(), 0.0f);
    EXPECT_EQ(planckLast.alphaF(), 1.0f);
    EXPECT_EQ(render::colormap(data::ColorScheme::grey)->lastColor(), QColor(Qt::white));
    EXPECT_EQ(render::colormap(data::ColorScheme::planck)->firstColor(), QColor(0, 0, 255));
}

TEST(Colormap, RgbaComponents) {
    using Rgba = std::array<float, 4>;
    // An invalid colour must come out fully transparent, not as opaque black.
    EXPECT_EQ(render::rgbaComponents(QColor()), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(render::rgbaComponents(QColor(Qt::red)), (Rgba{1, 0, 0, 1}));
    // Zero alpha leaves the blue at 1: the components are not multiplied by alpha.
    EXPECT_EQ(render::rgbaComponents(QColor(0, 0, 255, 0)), (Rgba{0, 0, 1, 0}));
    // Other colour models arrive as RGB.
    const Rgba green = render::rgbaComponents(QColor::fromHsvF(1.0f / 3, 1, 1, 0.5f));
    EXPECT_NEAR(green[0], 0, 1e-4);
    EXPECT_NEAR(green[1], 1, 1e-4);
    EXPECT_NEAR(green[2], 0, 1e-4);
    EXPECT_NEAR(green[3], 0.5, 1e-4);
    // 0.25 is not a multiple of 1 / 65535, so QColor's 16-bit storage shifts it by a few
    // millionths; the tolerance covers that.
    const Rgba grey = render::rgbaComponents(QColor::fromRgbF(0.25f, 0.5f, 0.75f));
    EXPECT_NEAR(grey[0], 0.25, 1e-4);
    EXPECT_NEAR(grey[1], 0.5, 1e-4);
    EXPECT_NEAR(grey[2], 0.75, 1e-4);
}

TEST(ColormapDeathTest, TextureWithoutADeviceIsFatal) {
    // The child process runs the test binary afresh, and the device is disabled there alone, so
    // the tests in the parent keep theirs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            gpu::Device::setSystemDefaultDisabled(true);
            render::Colormap(render::greyTable()).texture();
        },
        "Metal Framework could not be initalized");
}
