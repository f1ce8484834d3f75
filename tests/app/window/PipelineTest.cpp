// The window's display pipeline: selecting a map, the transform key and when a
// change re-runs the transform, the reuse of transform outputs, the ranked
// transforms before and after the ranked map exists, and when the colour pass runs.
#include "tests/app/support/WindowFixture.h"

#include "app/window/ContentView.h"
#include "gpu/Device.h"
#include "render/Colormap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace orbelle::app {
namespace {

using data::DataTransform;

// A map of nside 4 whose pixel p holds f(p).
data::CpuMapRef makeMap(float (*f)(std::int64_t), std::int64_t nside = 4) {
    const std::int64_t npix = 12 * nside * nside;
    data::FloatBlock block(new float[npix]);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::int64_t p = 0; p < npix; ++p) {
        block[p] = f(p);
        if (!std::isnan(block[p])) {
            lo = std::min(lo, double(block[p]));
            hi = std::max(hi, double(block[p]));
        }
    }
    return std::make_shared<data::CpuMap>(nside, std::move(block), lo, hi);
}

float ramp(std::int64_t p) { return 1.0f + float(p); }           // 1 ... 192
float wide(std::int64_t p) { return -50.0f + 2.0f * float(p); }  // -50 ... 332
float sameRange(std::int64_t p) { return 192.0f - float(p); }    // 192 ... 1

// A list entry with a one-card header naming its file.
data::MapData entry(const data::CpuMapRef& map, std::string name, std::string unit, std::string file) {
    data::MapData m = test::mapEntry(map, std::move(name), std::move(unit), std::move(file));
    m.info = "SIMPLE  =                    T / " + m.file + "\n";
    return m;
}

// The bytes of a map's colour texture, once every pass has run.
std::vector<std::uint8_t> texels(const data::Map& map) {
    gpu::Device::systemDefault()->waitUntilIdle();
    const gpu::TextureRef texture = map.texture();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(texture->texelPointer(0, 0, 0));
    return std::vector<std::uint8_t>(bytes, bytes + texture->allocatedSize());
}

std::vector<float> values(const data::Map& map) {
    const data::DataRef data = map.data();
    return data ? *data : std::vector<float>{};
}

class PipelineTest : public ::testing::Test {
protected:
    PipelineTest()
        : view(std::make_shared<SharedFlag>(), std::make_shared<SharedFlag>()),
          a(makeMap(ramp)),
          b(makeMap(wide)) {
        view.write().loaded = {entry(a, "I_STOKES", "K_CMB", "map.fits"), entry(b, "Q_STOKES", "uK", "other.fits")};
        view.flushUpdates();
    }

    void select(const data::CpuMapRef& map) {
        view.write().selected = map->id();
        view.flushUpdates();
    }
    void setTransform(DataTransform t, double mu = 0, double sigma = 0) {
        WindowState& s = view.write();
        s.transform = t;
        s.mu = mu;
        s.sigma = sigma;
        view.flushUpdates();
    }
    const WindowState& state() const { return view.state(); }

    ContentView view;
    data::CpuMapRef a, b;
};

TEST_F(PipelineTest, SelectingSetsTextsRangeAndShowsTheFileMap) {
    select(a);
    EXPECT_EQ(state().title, "I_STOKES[map.fits]");
    EXPECT_EQ(state().annotation, "I_STOKES [K_CMB]");
    EXPECT_EQ(state().info, std::optional<std::string>("SIMPLE  =                    T / map.fits\n"));
    EXPECT_EQ(state().map, a);
    EXPECT_EQ(state().mumin, 1);
    EXPECT_EQ(state().mumax, 192);
    EXPECT_EQ(state().datamin, 1);
    EXPECT_EQ(state().datamax, 192);
    EXPECT_EQ(state().rangemin, 1);
    EXPECT_EQ(state().rangemax, 192);
    EXPECT_EQ(state().cdf, nullptr);

    select(b);
    EXPECT_EQ(state().title, "Q_STOKES[other.fits]");
    EXPECT_EQ(state().map, b);
    EXPECT_EQ(state().rangemin, -50);
    EXPECT_EQ(state().modifier, data::BoundsModifier::full);
}

TEST_F(PipelineTest, UnknownOrNoSelectionChangesNothing) {
    select(a);
    view.write().rangemin = 7;
    view.write().selected = data::Uuid::make();
    view.flushUpdates();
    view.selectMap(std::nullopt);
    view.flushUpdates();
    EXPECT_EQ(state().title, "I_STOKES[map.fits]");
    EXPECT_EQ(state().map, a);
    EXPECT_EQ(state().rangemin, 7);
}

TEST_F(PipelineTest, ShowMapTakesTheSamplesOfTheMap) {
    a->index();
    ASSERT_NE(a->cdf(), nullptr);
    view.write().modifier = data::BoundsModifier::symmetric;
    select(a);
    EXPECT_EQ(state().cdf, a->cdf());
    EXPECT_EQ(state().modifier, data::BoundsModifier::full);
}

TEST(TransformKeyTest, ComparesOnlyTheParametersTheTransformUses) {
    struct Case {
        DataTransform transform;
        double mu1, sigma1, mu2, sigma2;
        bool equal;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {DataTransform::none, 0, 0, 5, 3, true},
        {DataTransform::equalize, 0, 0, 5, 3, true},
        {DataTransform::normalize, 1, 2, 5, 3, true},
        {DataTransform::log, 1, 0, 1, 9, true},  // sigma is not used by log
        {DataTransform::log, 1, 0, 2, 0, false},
        {DataTransform::asinh, 1, 0, 1, 1, false},
        {DataTransform::atan, 1, 0, 1, 1, false},
        {DataTransform::tanh, 1, 2, 1, 2, true},
        {DataTransform::tanh, 1, 2, 3, 2, false},
        {DataTransform::log, nan, 0, nan, 0, false},  // NaN is equal to nothing
        {DataTransform::none, nan, 0, nan, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(data::title(c.transform)) + " " + std::to_string(c.mu2));
        const ContentView::Transform x{c.transform, c.mu1, c.sigma1};
        const ContentView::Transform y{c.transform, c.mu2, c.sigma2};
        EXPECT_EQ(x == y, c.equal);
    }
    EXPECT_FALSE((ContentView::Transform{DataTransform::log, 0, 0} == ContentView::Transform{DataTransform::asinh, 0, 0}));
}

TEST_F(PipelineTest, ParameterChangesTheTransformIgnoresRunNoTransform) {
    // With no transform the file map stays displayed and the user's range is kept:
    // a re-run would have reset it.
    select(a);
    view.write().rangemin = 17;
    view.flushUpdates();
    view.write().mu = 5;
    view.flushUpdates();
    view.write().sigma = 1;
    view.flushUpdates();
    EXPECT_EQ(state().map, a);
    EXPECT_EQ(state().rangemin, 17);
    EXPECT_TRUE(state().transformed.empty());

    // Under log, sigma is not used: the output keeps its values copy (a new pass drops it).
    setTransform(DataTransform::log, 0.5, 0);
    const data::MapRef output = state().map;
    ASSERT_NE(output, a);
    const data::DataRef before = output->data();
    view.write().sigma = 2;
    view.flushUpdates();
    EXPECT_EQ(output->data(), before);

    // mu is used: one pass into the same output, with the new values.
    view.write().mu = 0;
    view.flushUpdates();
    EXPECT_EQ(state().map, output);
    const std::vector<float> logged = values(*output);
    ASSERT_EQ(logged.size(), 192u);
    EXPECT_NEAR(logged[0], std::log(1.0), 1e-6);
    EXPECT_NEAR(logged[191], std::log(192.0), 1e-5);
    EXPECT_EQ(state().rangemin, output->min());
    EXPECT_NEAR(state().rangemax, std::log(192.0), 1e-5);

    // Under atan, sigma is used.
    setTransform(DataTransform::atan, 0, 0);
    const data::DataRef atanBefore = output->data();
    view.write().sigma = 1;
    view.flushUpdates();
    EXPECT_NE(output->data(), atanBefore);
    EXPECT_NEAR(values(*output)[0], std::atan(1.0 / std::exp(1.0)), 1e-6);
}

TEST_F(PipelineTest, OutputIsCachedUnderTheSourceAndReusedAcrossTransforms) {
    select(a);
    setTransform(DataTransform::log, 0, 0);
    const data::MapRef logOutput = state().map;
    ASSERT_EQ(state().transformed.count(a->id()), 1u);
    EXPECT_EQ(state().transformed.at(a->id()), logOutput);

    setTransform(DataTransform::asinh, 0, 0);
    EXPECT_EQ(state().map, logOutput);
    EXPECT_EQ(state().map->id(), logOutput->id());
    EXPECT_EQ(state().transformed.size(), 1u);
    EXPECT_NEAR(values(*state().map)[9], std::asinh(10.0), 1e-5);
    // The μ bounds stay the source map's range.
    EXPECT_EQ(state().mumin, 1);
    EXPECT_EQ(state().mumax, 192);
}

TEST_F(PipelineTest, ATransformedMapsBufferGoesWhenItsMapLeavesTheView) {
    select(a);
    setTransform(DataTransform::log, 0, 0);
    const std::weak_ptr<data::Map> aOutput = state().map;
    select(b);
    // Only the map on view keeps its transformed output.
    ASSERT_EQ(state().transformed.size(), 1u);
    EXPECT_TRUE(state().transformed.contains(b->id()));
    EXPECT_TRUE(aOutput.expired());

    setTransform(DataTransform::none);
    EXPECT_TRUE(state().transformed.empty());
}

TEST_F(PipelineTest, EqualizeShowsTheRankedMapOnceItExists) {
    select(a);
    setTransform(DataTransform::equalize);
    EXPECT_EQ(state().map, a);  // no ranked map yet: nothing changes

    const data::CpuMapRef rankedA = a->ranked();
    ASSERT_NE(rankedA, nullptr);
    view.write().ranked[a->id()] = rankedA;
    view.transformMap(nullptr);
    view.flushUpdates();
    EXPECT_EQ(state().map, rankedA);
    EXPECT_EQ(state().cdf, nullptr);
    EXPECT_EQ(state().rangemin, rankedA->min());

    // A map selected before its analysis ends: its texts, the previous map's picture.
    select(b);
    EXPECT_EQ(state().title, "Q_STOKES[other.fits]");
    EXPECT_EQ(state().mumin, -50);
    EXPECT_EQ(state().map, rankedA);
    const data::CpuMapRef rankedB = b->ranked();
    view.write().ranked[b->id()] = rankedB;
    view.transformMap(nullptr);
    view.flushUpdates();
    EXPECT_EQ(state().map, rankedB);
}

TEST_F(PipelineTest, NormalizeTransformsTheRankedMapWithoutParameters) {
    select(a);
    view.write().mu = 40;  // not used: the pass gets μ 0 and σ 0
    view.write().sigma = 3;
    setTransform(DataTransform::normalize, 40, 3);
    EXPECT_EQ(state().map, a);
    EXPECT_TRUE(state().transformed.empty());

    const data::CpuMapRef rankedA = a->ranked();
    view.write().ranked[a->id()] = rankedA;
    view.transformMap(nullptr);
    view.flushUpdates();
    ASSERT_EQ(state().transformed.count(rankedA->id()), 1u);
    EXPECT_EQ(state().transformed.count(a->id()), 0u);
    const data::MapRef output = state().map;
    EXPECT_EQ(state().transformed.at(rankedA->id()), output);

    // The values are the normalised ranks: symmetric about 0 and rising with the value.
    const std::vector<float> v = values(*output);
    ASSERT_EQ(v.size(), 192u);
    EXPECT_LT(v[0], v[96]);
    EXPECT_LT(v[96], v[191]);
    EXPECT_NEAR(v[0], -v[191], 1e-4);
    for (std::size_t i = 1; i < v.size(); ++i)
        ASSERT_LE(v[i - 1], v[i]);

    // The next run of the same source writes into the same output.
    view.transformMap(nullptr);
    view.flushUpdates();
    EXPECT_EQ(state().map, output);
    EXPECT_EQ(state().transformed.size(), 1u);
}

TEST_F(PipelineTest, TransformValueIsTheCpuFormOfTheTransforms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        DataTransform transform;
        double mu, sigma, x, expected;
    };
    const Case cases[] = {
        // ln of the smallest normal float, 1.1754943508222875e-38 (not -inf, not ln of a denormal)
        {DataTransform::log, 2, 0, 2, -87.3365447505531},
        {DataTransform::log, 2, 0, -1, -87.3365447505531},
        {DataTransform::log, 2, 5, 12, std::log(10.0)},
        {DataTransform::asinh, 1, std::log(2.0), 5, std::asinh(2.0)},
        {DataTransform::atan, 1, 0, 3, std::atan(2.0)},
        {DataTransform::tanh, 0, std::log(4.0), 2, std::tanh(0.5)},
        {DataTransform::none, 3, 3, 1.25, 1.25},
        {DataTransform::equalize, 3, 3, -4, -4},
        {DataTransform::normalize, 3, 3, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(data::title(c.transform)));
        view.write().transform = c.transform;
        view.write().mu = c.mu;
        view.write().sigma = c.sigma;
        EXPECT_NEAR(view.transformValue(c.x), c.expected, 1e-12);
    }
    view.write().transform = DataTransform::none;
    EXPECT_TRUE(std::isnan(view.transformValue(nan)));
    view.write().transform = DataTransform::log;
    EXPECT_TRUE(std::isnan(view.transformValue(nan)));
}

// The colour pass: at once when the colour range stays, else by the range key's handler.
class ColouringTest : public PipelineTest {
protected:
    // The texture another mapper writes for a copy of `map` with the window's colours.
    std::vector<std::uint8_t> expected(const data::CpuMapRef& map, double low, double high) {
        const data::DataRef v = map->data();
        data::FloatBlock copy(new float[v->size()]);
        std::copy(v->begin(), v->end(), copy.get());
        const auto twin = std::make_shared<data::CpuMap>(map->nside(), std::move(copy), map->min(), map->max());
        const WindowState& s = state();
        view.mapper().colorize(*twin, *render::colormap(s.colorscheme), s.mincolor, s.maxcolor, s.nancolor, low,
                               high);
        return texels(*twin);
    }
    const std::vector<std::uint8_t> blank = std::vector<std::uint8_t>(4 * 192, 0);  // 192 RGBA8 texels
};

TEST_F(ColouringTest, WithTheBarShownANewRangeIsColouredByTheRangeHandler) {
    view.write().colorbar = true;
    select(a);
    ASSERT_EQ(texels(*a), expected(a, 1, 192));

    view.showMap(b);  // range -50 ... 332: left to the range handler
    EXPECT_EQ(texels(*b), blank);
    view.flushUpdates();
    EXPECT_EQ(texels(*b), expected(b, -50, 332));

    const data::CpuMapRef c = makeMap(sameRange);
    view.write().rangemin = 1;
    view.write().rangemax = 192;
    view.flushUpdates();
    view.showMap(c);  // same range: coloured at once
    EXPECT_EQ(texels(*c), expected(c, 1, 192));
}

TEST_F(ColouringTest, WithTheBarHiddenTheMapIsColouredAtOnce) {
    select(a);
    view.showMap(b);
    EXPECT_EQ(texels(*b), expected(b, -50, 332));
}

TEST_F(ColouringTest, PaletteAndRangeChangesRecolourTheDisplayedMap) {
    select(a);
    view.write().rangemin = 50;
    view.write().rangemax = 100;
    view.flushUpdates();
    EXPECT_EQ(texels(*a), expected(a, 50, 100));
    view.write().colorscheme = data::ColorScheme::hot;
    view.write().mincolor = QColor(10, 20, 30);
    view.flushUpdates();
    EXPECT_EQ(texels(*a), expected(a, 50, 100));
    view.write().nancolor = QColor(1, 2, 3);
    view.flushUpdates();
    EXPECT_EQ(texels(*a), expected(a, 50, 100));
}

TEST_F(ColouringTest, AMapWithoutFiniteValuesIsStillColoured) {
    // Its range is NaN, as is the next one's: the range key does not change, so the
    // map must be coloured at once even with the bar shown.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto nanMap = [nan] {
        data::FloatBlock block(new float[192]);
        std::fill(block.get(), block.get() + 192, float(nan));
        return std::make_shared<data::CpuMap>(4, std::move(block), nan, nan);
    };
    const data::CpuMapRef empty1 = nanMap();
    const data::CpuMapRef empty2 = nanMap();
    view.write().colorbar = true;
    view.showMap(empty1);
    view.flushUpdates();
    const std::vector<std::uint8_t> first = texels(*empty1);  // given back once empty2 is shown
    view.showMap(empty2);
    view.flushUpdates();
    EXPECT_NE(texels(*empty2), blank);
    EXPECT_EQ(texels(*empty2), first);
}

}  // namespace
}  // namespace orbelle::app
