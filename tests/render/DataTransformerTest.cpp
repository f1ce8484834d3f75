// The data transformer: outputs, their ranges and samples, reuse of a kept output,
// per-pass parameters and the wait of data() for a pending pass.
#include "render/DataTransformer.h"

#include "DeviceGate.h"
#include "TestMap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

using namespace orbelle;
using data::DataTransform;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// An nside-1 map has 12 * 1 * 1 = 12 pixels, so the list below must keep exactly twelve entries.
// The range is passed in and not computed from them. With the default null cdf the map carries no
// samples, which is a different state from an empty list of samples.
std::shared_ptr<test::TestMap> sampleMap(data::SamplesRef cdf = nullptr) {
    // An nside-1 map with the values a sky map can hold; its range leaves out NaN and
    // the infinities, as the reader's would.
    std::vector<float> v = {-3.5f, -1.0f, 0.0f, 0.25f, 1.0f, 2.0f, 10.0f, 1e5f, kNaN, -1.6375e30f, kInf, -kInf};
    return std::make_shared<test::TestMap>(1, std::move(v), -1.6375e30, 1e5, std::move(cdf));
}

// Reads back the two floats that transform() last wrote to the parameter buffer: mu first, then
// exp(sigma) and not sigma itself. The buffer is shared by successive calls, so this must be read
// before the next transform().
std::array<float, 2> params(const render::DataTransformer& t) {
    std::array<float, 2> p;
    std::memcpy(p.data(), t.buffer()->contents(), sizeof p);
    return p;
}

// Recomputes each pixel from the source and compares it with what the pass wrote; out.data() waits
// for a pass that is still pending. The ASSERT and FAIL macros return from this helper only, so a
// calling test carries on after a fatal failure here.
void expectValuesAre(const data::Map& out, const data::Map& source, DataTransform transform, double mu,
                     double sigma) {
    const data::DataRef got = out.data();
    const data::DataRef in = source.data();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), in->size());
    for (std::size_t i = 0; i < in->size(); ++i) {
        // The formula in double, with the parameters as the pass gets them (floats).
        const double x = (*in)[i], m = float(mu), scale = float(std::exp(sigma));
        double want = 0;
        switch (transform) {
        // std::fmax returns its other argument when one is NaN, so without the isnan test a NaN
        // pixel would be expected to become the floor value. With mu 0.5 the pixel -3.5 gives x -
        // m = -4, which is raised to the smallest normal float and yields about -87.3365.
        case DataTransform::log: want = std::isnan(x - m) ? x - m : std::log(std::fmax(x - m, 1.1754943508222875e-38)); break;
        case DataTransform::asinh: want = std::asinh((x - m) / scale); break;
        case DataTransform::atan: want = std::atan((x - m) / scale); break;
        case DataTransform::tanh: want = std::tanh((x - m) / scale); break;
        default: FAIL();
        }
        SCOPED_TRACE(::testing::Message() << "value " << i << " = " << (*in)[i]);
        // NaN is unequal to itself and the difference of two equal infinities is NaN, so both need
        // their own check before the tolerance is used. That tolerance is absolute, 2e-6, up to
        // magnitude 1 and relative above it: about 1.7e-4 at -87.3.
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan((*got)[i]));
        else if (std::isinf(want))
            EXPECT_EQ((*got)[i], want);
        else
            EXPECT_NEAR((*got)[i], want, 2e-6 * std::fmax(1.0, std::fabs(want)));
    }
}

}  // namespace

TEST(DataTransformer, NoneAndEqualizedGiveNothing) {
    const render::DataTransformer transformer;
    // Five matches the transforms that yield an output in these tests: log, asinh, atan, tanh and
    // normalize.
    EXPECT_EQ(transformer.shaders().size(), 5u);
    const auto map = sampleMap();
    // This pass leaves 1 and exp(2) in the parameter buffer. The calls in the loop use other
    // numbers, 7 and 3, so a write by either of them would show.
    auto kept = transformer.transform(*map, DataTransform::asinh, nullptr, 1.0, 2.0);
    ASSERT_TRUE(kept);
    const double keptMin = kept->min();
    for (DataTransform t : {DataTransform::none, DataTransform::equalize}) {
        EXPECT_FALSE(transformer.transform(*map, t, kept, 7.0, 3.0));
        EXPECT_EQ(params(transformer), (std::array<float, 2>{1.0f, float(std::exp(2.0))})) << "nothing written";
        EXPECT_EQ(kept->min(), keptMin);
    }
}

TEST(DataTransformer, FunctionTransformsSetValuesRangeAndSamples) {
    const auto cdf = std::make_shared<const data::Samples>(data::Samples{-2.0, 0.0, 0.5, 3.0, 1e5});
    const auto map = sampleMap(cdf);
    const render::DataTransformer transformer;
    struct Case {
        DataTransform transform;
        double mu, sigma;
    };
    // With mu -5 the pixel -3.5 still has a positive argument, 1.5, while mu 0.5 drives several
    // finite pixels to the floor. Log does not use sigma in its formula, yet exp(sigma) is still
    // expected in the parameter buffer.
    const Case cases[] = {{DataTransform::log, -5.0, 0.0},  {DataTransform::log, 0.5, 2.0},
                          {DataTransform::asinh, 0.0, 0.0}, {DataTransform::asinh, 1.0, -1.5},
                          {DataTransform::atan, -2.0, 1.0}, {DataTransform::tanh, 0.25, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << data::title(c.transform) << " mu " << c.mu << " sigma " << c.sigma);
        const auto out = transformer.transform(*map, c.transform, nullptr, c.mu, c.sigma);
        ASSERT_TRUE(out);
        EXPECT_NE(out->id(), map->id());
        EXPECT_EQ(out->nside(), 1);
        EXPECT_EQ(params(transformer), (std::array<float, 2>{float(c.mu), float(std::exp(c.sigma))}));
        // The range and the samples are computed in double on the CPU, so they can be compared
        // exactly with transformValue(); only the pixels written by the pass need a tolerance.
        auto f = [&](double x) { return render::transformValue(c.transform, x, c.mu, c.sigma); };
        EXPECT_EQ(out->min(), f(map->min()));
        EXPECT_EQ(out->max(), f(map->max()));
        ASSERT_TRUE(out->cdf());
        ASSERT_EQ(out->cdf()->size(), cdf->size());
        for (std::size_t i = 0; i < cdf->size(); ++i)
            EXPECT_EQ((*out->cdf())[i], f((*cdf)[i]));
        expectValuesAre(*out, *map, c.transform, c.mu, c.sigma);
    }
}

TEST(DataTransformer, RangeEdgeCases) {
    const render::DataTransformer transformer;
    // Log with mu at or above the minimum floors at the smallest normal float.
    const auto map = sampleMap();
    // With mu equal to the minimum the argument is 0, and with mu 20 it is negative. Both are
    // raised to 1.1754943508222875e-38, whose natural logarithm is the expected number.
    EXPECT_EQ(transformer.transform(*map, DataTransform::log, nullptr, -1.6375e30, 0)->min(), -87.3365447505531);
    EXPECT_EQ(transformer.transform(*map, DataTransform::log, nullptr, 20.0, 0)->min(), -87.3365447505531);
    // sigma 0 is a scale of 1.
    transformer.transform(*map, DataTransform::atan, nullptr, 3.0, 0.0);
    EXPECT_EQ(params(transformer), (std::array<float, 2>{3.0f, 1.0f}));
    // No samples in, none out; empty in, empty out.
    EXPECT_FALSE(transformer.transform(*map, DataTransform::tanh, nullptr, 0, 0)->cdf());
    const auto empty = sampleMap(std::make_shared<const data::Samples>());
    const auto out = transformer.transform(*empty, DataTransform::tanh, nullptr, 0, 0);
    ASSERT_TRUE(out->cdf());
    EXPECT_TRUE(out->cdf()->empty());
}

TEST(DataTransformer, NormalizedRangeIsTheQuantileRangeOfTheRanks) {
    const render::DataTransformer transformer;
    // The ranks 0 and 1 have infinite normal quantiles, so the range has to stop at a finite end
    // that depends on the pixel count. For 12 pixels the end 1.335 is about the standard normal
    // quantile of 10/11; with 12 * 1024 * 1024 pixels it moves out to 5.24.
    for (auto [nside, edge] : {std::pair<std::int64_t, double>{1, 1.3351779}, {1024, 5.2418833}}) {
        SCOPED_TRACE(::testing::Message() << "nside " << nside);
        const std::int64_t n = 12 * nside * nside;
        std::vector<float> ranks(n);
        // The ranks rise evenly from exactly 0 to exactly 1, so the first and last pixels are the
        // extremes that front() and back() read further down.
        for (std::int64_t i = 0; i < n; ++i)
            ranks[i] = static_cast<float>(double(i) / double(n - 1));
        const test::TestMap ranked(nside, std::move(ranks), 0, 1);
        auto kept = transformer.transform(ranked, DataTransform::normalize, nullptr, 0, 0);
        ASSERT_TRUE(kept);
        EXPECT_NEAR(kept->min(), -edge, 1e-7);
        EXPECT_NEAR(kept->max(), edge, 1e-7);
        EXPECT_FALSE(kept->cdf());
        // The pass puts the lowest and highest ranks on those ends.
        const data::DataRef values = kept->data();
        EXPECT_NEAR(values->front(), kept->min(), 1e-5 * edge);
        EXPECT_NEAR(values->back(), kept->max(), 1e-5 * edge);
        // A kept output's samples are left as they are.
        const auto marker = std::make_shared<const data::Samples>(data::Samples{42});
        kept->setCdf(marker);
        EXPECT_EQ(transformer.transform(ranked, DataTransform::normalize, kept, 0, 0), kept);
        EXPECT_EQ(kept->cdf(), marker);
    }
}

TEST(DataTransformer, KeptOutputIsRewrittenInPlace) {
    const auto cdf = std::make_shared<const data::Samples>(data::Samples{-1.0, 0.0, 2.0});
    const auto map = sampleMap(cdf);
    const render::DataTransformer transformer;
    const auto first = transformer.transform(*map, DataTransform::log, nullptr, -10.0, 0);
    ASSERT_TRUE(first);
    const data::Uuid id = first->id();
    const gpu::BufferRef buffer = first->buffer();
    // This read has to come before the second transform: it fills the cache that the rewrite must
    // then drop. Pixel 2 of the source is 0, so its log value is log(0 + 10) = 2.3026, and the
    // held copy must still show that afterwards.
    const data::DataRef logValues = first->data();  // cached copy of the log values

    const auto second = transformer.transform(*map, DataTransform::asinh, first, 0.5, 1.0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->id(), id);
    EXPECT_EQ(second->buffer(), buffer);
    // The range uses exp(1) in double, unlike the pass, which divides by a float. For the last
    // sample this gives asinh(1.5 / 2.71828), about 0.527.
    EXPECT_EQ(second->min(), std::asinh((map->min() - 0.5) / std::exp(1.0)));
    EXPECT_EQ(second->max(), std::asinh((map->max() - 0.5) / std::exp(1.0)));
    EXPECT_EQ((*second->cdf())[2], std::asinh((2.0 - 0.5) / std::exp(1.0)));
    // The old copy stays valid for whoever holds it; a new read sees asinh values.
    EXPECT_NEAR((*logValues)[2], std::log(10.0), 1e-5);
    expectValuesAre(*second, *map, DataTransform::asinh, 0.5, 1.0);
}

TEST(DataTransformer, EachPendingPassUsesItsOwnParameters) {
    const auto map = sampleMap();
    const render::DataTransformer transformer;
    test::DeviceGate gate;  // both passes stay pending while the parameters are rewritten
    // Three passes are queued with three parameter pairs before any of them can run. If a pass
    // looked at the shared buffer only when it executed, a would come out with the parameters of
    // c.
    const auto a = transformer.transform(*map, DataTransform::asinh, nullptr, 1.0, 0.0);
    const auto b = transformer.transform(*map, DataTransform::asinh, nullptr, -4.0, 2.0);
    const auto c = transformer.transform(*map, DataTransform::log, b, 0.0, 0.0);  // into b again, later
    ASSERT_TRUE(a && b && c);
    // data() must wait for the pass: open the gate only after the reader has started.
    std::thread opener([&gate] {
        // The pause only makes it likely that the main thread is already blocked in data(). The
        // expected values are the same whichever thread gets there first.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.open();
    });
    expectValuesAre(*a, *map, DataTransform::asinh, 1.0, 0.0);
    expectValuesAre(*c, *map, DataTransform::log, 0.0, 0.0);
    // Destroying a std::thread that is still joinable ends the process, so the join must be
    // reached on every path; failed assertions in the helper above do not skip it.
    opener.join();
}

TEST(DataTransformerDeathTest, NoDeviceIsFatal) {
    // The threadsafe style starts the test binary afresh for the child process, which suits a
    // process that already runs worker threads. The device is disabled in that child only, so
    // later tests keep theirs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            gpu::Device::setSystemDefaultDisabled(true);
            render::DataTransformer transformer;
        },
        "Metal Framework could not be initalized");
}
