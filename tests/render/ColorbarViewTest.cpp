// The colour-bar view: the bar transform, the offscreen render, the bridge that keeps scheme
// and background in step, and drawing only when one of them changed.
#include "render/BarView.h"
#include "render/ColorbarView.h"

#include "ViewTestSupport.h"
#include "render/Colormap.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace orbelle::render {
namespace {

// The initializer registers the environment before the tests run; googletest takes ownership of
// the object, so nothing here deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::ViewTestEnvironment);

// Where the bar lies along a row and across the rows: u = M (x, y) + o at a pixel.
struct Bar {
    // All three are in pixels; start is the x at which u is 0.
    double length, thickness, start;
};
// Recovers the bar's geometry by inverting the transform, and checks its form on the way. With u =
// g x + u0, u grows by 1 over 1/g pixels and is 0 at x = -u0/g.
Bar barOf(const BarTransform& t, double w, double h) {
    const double g = t.column0.x;
    const double u0 = t.offset.x, v0 = t.offset.y;
    // The cross terms must be zero: u depends on x alone and v on y alone.
    EXPECT_EQ(t.column0.y, 0);
    EXPECT_EQ(t.column1.x, 0);
    // The bar is 30 times as long as it is thick, so v changes 30 times as fast as u. The minus
    // sign makes v fall as y goes down the rows.
    EXPECT_FLOAT_EQ(t.column1.y, static_cast<float>(-30 * g));
    // The bar is centred: u = 1/2 at x = w/2, v = 1/2 at y = h/2.
    EXPECT_NEAR(u0 + g * w / 2, 0.5, 1e-6);
    EXPECT_NEAR(v0 + t.column1.y * h / 2, 0.5, 1e-5);
    return {1 / g, 1 / (30 * g), -u0 / g};
}

// The table at u (first entry at 0, last at 1), between entries linearly.
ColorEntry tableAt(const ColorTable& table, double u) {
    const double pos = u * static_cast<double>(table.size() - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(pos), table.size() - 2);
    const double f = pos - static_cast<double>(i);
    ColorEntry e;
    for (int k = 0; k < 4; ++k)
        e[k] = static_cast<float>(table[i][k] + (table[i + 1][k] - table[i][k]) * f);
    return e;
}

test::Rgba8 rgba8(const ColorEntry& e) {
    // Clamps, scales and rounds to the nearest level: 0.5 becomes 127.5 + 0.5, which the cast cuts
    // to 128.
    auto q = [](float c) { return static_cast<std::uint8_t>(std::fmin(std::fmax(c, 0.0f), 1.0f) * 255.0f + 0.5f); };
    return {q(e[0]), q(e[1]), q(e[2]), q(e[3])};
}

// One level of slack per channel allows for rounding differences between the renderer and this
// reference.
void expectColour(test::Rgba8 got, test::Rgba8 want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1) << what;
    EXPECT_NEAR(got.g, want.g, 1) << what;
    EXPECT_NEAR(got.b, want.b, 1) << what;
    EXPECT_NEAR(got.a, want.a, 1) << what;
}

TEST(ColorbarViewTransform, TheWidthOrTheHeightGovernsTheBar) {
    ColorbarView view;
    struct Case {
        double w, h, padding, length, thickness, start;
    };
    // At 300 x 15 the padding leaves 300 / 1.1 = 272.7 pixels of length, and the thickness of 9.1
    // fits. At 300 x 5 the height limits the thickness to 5, so the length is 150 and the start
    // (300 - 150) / 2 = 75; the padding does not reduce that height limit.
    for (const Case c : {Case{300, 15, 0.1, 300 / 1.1, 300 / 33.0, 150 - 150 / 1.1},  // width governs
                         Case{300, 5, 0.1, 150, 5, 75},                                // height governs
                         Case{600, 40, 0, 600, 20, 0}}) {
        const Bar bar = barOf(view.transform(c.w, c.h, c.padding), c.w, c.h);
        EXPECT_NEAR(bar.length, c.length, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(bar.thickness, c.thickness, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(bar.start, c.start, 1e-3) << c.w << "x" << c.h;
    }
    // Absent arguments: the drawable's size and the view's padding.
    view.resize(300, 15);
    const BarTransform a = view.transform();
    const BarTransform b = view.transform(300, 15, 0.1);
    // Exact equality holds because both calls should work from the same numbers: size 300 x 15 and
    // padding 0.1.
    EXPECT_EQ(a.column0.x, b.column0.x);
    EXPECT_EQ(a.offset.y, b.offset.y);
}

class ColorbarViewTest : public ::testing::Test {
protected:
    // At 300 x 15 the width governs the bar, which starts about 13.6 pixels in, so there is
    // background on both sides to sample.
    void SetUp() override {
        view = std::make_unique<ColorbarView>();
        view->resize(300, 15);
    }
    // Runs before the fixture's members are destroyed, so outstanding frames settle while the view
    // still exists.
    void TearDown() override { test::settleFrames(*view); }

    QColor background = QColor(0, 0, 255);
    // Deliberately not planck, which the view shows before its first update, so a missed update is
    // visible.
    data::ColorScheme scheme = data::ColorScheme::hot;
    ColorbarView* published = nullptr;
    // The getters capture the fixture and read its fields at call time: a test changes a field,
    // then calls updateView. The bindings must not outlive the fixture. Only the view binding has
    // a setter, which records what the bridge publishes.
    BarBindings bindings() {
        BarBindings b;
        b.colorscheme = {[this] { return scheme; }, {}};
        b.background = {[this] { return background; }, {}};
        b.barview = {[this] { return published; }, [this](ColorbarView* const& v) { published = v; }};
        return b;
    }
    std::unique_ptr<ColorbarView> view;
};

TEST_F(ColorbarViewTest, RenderDrawsAFullWidthBarBetweenBackgroundRows) {
    BarView bridge(bindings(), view.get());
    bridge.makeView();
    bridge.updateView();
    gpu::TextureRef target = test::makeTarget(600, 40);
    view->render(target);
    const ColorTable& table = colorTable(data::ColorScheme::hot);
    const test::Rgba8 bg{0, 0, 255, 255};
    for (const std::uint64_t y : {0u, 5u, 9u, 31u, 39u})
        expectColour(test::texel(*target, 300, y), bg, "background row");
    for (const std::uint64_t y : {10u, 20u, 29u}) {
        expectColour(test::texel(*target, 0, y), rgba8(table.front()), "left end");
        expectColour(test::texel(*target, 599, y), rgba8(tableAt(table, 599.5 / 600.0)), "right end");
        expectColour(test::texel(*target, 300, y), rgba8(tableAt(table, 0.5)), "middle");
    }
}

// The pixels the bar covers, counted from what was drawn: the columns of the middle row and the
// rows of the middle column that are not background, each a single run.
struct Span {
    std::uint64_t first, count;
    friend bool operator==(const Span&, const Span&) = default;
};
std::ostream& operator<<(std::ostream& out, const Span& r) { return out << r.count << " from " << r.first; }

template <typename At>
Span barSpan(std::uint64_t n, At isBar) {
    Span run{0, 0};
    for (std::uint64_t i = 0; i < n; ++i)
        if (isBar(i)) {
            if (run.count == 0)
                run.first = i;
            EXPECT_EQ(run.first + run.count, i) << "the bar is not one run";
            ++run.count;
        }
    return run;
}

TEST_F(ColorbarViewTest, TheBarCoversWholeCentredPixels) {
    BarView bridge(bindings(), view.get());
    bridge.makeView();
    bridge.updateView();  // hot on blue: no entry of the table is the background
    struct Case {
        std::uint64_t w, h;
        bool rendered;  // render(to:), else one pass with the view's padding of 0.1
        Span columns, rows;
    };
    const Case cases[] = {
        // 272.7 pixels long, 9.09 thick: 14 background columns at each end, 3 rows above and below.
        {300, 15, false, {14, 272}, {3, 9}},
        // The height governs: 150 long, all 5 rows.
        {300, 5, false, {75, 150}, {0, 5}},
        // Full width, 20 rows thick, 10 background rows above and 10 below.
        {600, 40, true, {0, 600}, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        gpu::TextureRef target = test::makeTarget(c.w, c.h);
        if (c.rendered) {
            view->render(target);
        } else {
            const gpu::CommandBufferRef commandBuffer = view->queue()->commandBuffer();
            view->encode(commandBuffer, target, view->transform(double(c.w), double(c.h)));
            commandBuffer->commit();
            commandBuffer->waitUntilCompleted();
        }
        const auto isBar = [](test::Rgba8 t) { return !(t.r == 0 && t.g == 0 && t.b == 255 && t.a == 255); };
        EXPECT_EQ(barSpan(c.w, [&](std::uint64_t x) { return isBar(test::texel(*target, x, c.h / 2)); }), c.columns);
        EXPECT_EQ(barSpan(c.h, [&](std::uint64_t y) { return isBar(test::texel(*target, c.w / 2, y)); }), c.rows);
    }
}

TEST_F(ColorbarViewTest, RenderBeforeTheSetUpLeavesTheTextureAlone) {
    gpu::TextureRef target = test::makeTarget(60, 4);
    view->render(target);
    // The sample is where the middle of the bar would be, and the table's entries are opaque, so
    // alpha 0 means no bar was drawn.
    EXPECT_EQ(test::texel(*target, 30, 2).a, 0);
}

TEST_F(ColorbarViewTest, TheBridgePublishesAndKeepsSchemeAndBackgroundInStep) {
    BarView bridge(bindings(), view.get());
    EXPECT_EQ(bridge.makeView(), view.get());
    EXPECT_EQ(published, nullptr);  // after the current turn
    // Publishing is deferred to the event loop, so the binding is still null right after makeView
    // and is set once events are processed.
    QApplication::processEvents();
    EXPECT_EQ(published, view.get());

    // makeView alone does not apply the bound scheme; the view keeps planck until updateView reads
    // the bindings.
    EXPECT_EQ(view->colormap(), colormap(data::ColorScheme::planck));
    bridge.updateView();
    EXPECT_EQ(view->colormap(), colormap(data::ColorScheme::hot));
    EXPECT_EQ(view->background().z, 1.0f);

    // The next frame shows the new table.
    view->show();
    QApplication::processEvents();
    scheme = data::ColorScheme::grey;
    bridge.updateView();
    // The tick draws the frame, and settling lets it finish before its pixels are read from the
    // presented drawable.
    view->tick();
    test::settleFrames(*view);
    ASSERT_TRUE(view->presentedDrawable());
    const ColorTable& grey = colorTable(data::ColorScheme::grey);
    expectColour(test::texel(*view->presentedDrawable(), 150, 7), rgba8(tableAt(grey, 0.5)), "grey middle");
    // x = 5 is left of the bar's start at about 13.6, so it shows the background.
    expectColour(test::texel(*view->presentedDrawable(), 5, 7), {0, 0, 255, 255}, "padding");
}

TEST_F(ColorbarViewTest, FramesAreDrawnOnlyWhenSchemeBackgroundOrSizeChange) {
    BarView bridge(bindings(), view.get());
    bridge.makeView();
    bridge.updateView();
    view->show();
    QApplication::processEvents();
    view->tick();
    test::settleFrames(*view);
    // Showing the view may already have drawn a frame, so later counts are compared with this
    // baseline and not with a fixed number.
    const auto frames = view->framesDrawn();
    EXPECT_GE(frames, 1u);
    bridge.updateView();  // nothing changed
    view->tick();
    // The update delivered the same values, so the tick must not add a frame.
    EXPECT_EQ(view->framesDrawn(), frames);

    background = QColor(10, 20, 30);
    bridge.updateView();
    view->tick();
    test::settleFrames(*view);
    EXPECT_EQ(view->framesDrawn(), frames + 1);

    view->resize(400, 20);
    // Delivers the resize to the view before the tick; the new size then costs one frame, and a
    // further tick costs none.
    QApplication::processEvents();
    view->tick();
    test::settleFrames(*view);
    EXPECT_EQ(view->framesDrawn(), frames + 2);
    EXPECT_EQ(view->presentedDrawable()->width(), 400u);
    view->tick();
    EXPECT_EQ(view->framesDrawn(), frames + 2);
}

}  // namespace
}  // namespace orbelle::render
