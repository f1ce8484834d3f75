// The statistics of quantile samples: the quadrature weights, closed-form moments of
// the uniform and normal quantile functions, one real map against an independent
// evaluation, the quantile interpolation, the chart samples and the squash.
#include "app/statistics/StatView.h"
#include "app/statistics/StatViewChart.h"
#include "tests/app/statistics/StatFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace orbelle::app {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

using testing_stat::samples;
using testing_stat::uniform;

// The standard normal quantile function, by Newton steps on erfc from a rough start.
double normalQuantile(double p) {
    double x = 0;
    for (int step = 0; step < 100; ++step) {
        const double cdf = 0.5 * std::erfc(-x / std::sqrt(2.0));
        const double density = std::exp(-x * x / 2) / std::sqrt(2 * M_PI);
        const double next = x - (cdf - p) / density;
        if (next == x) break;
        x = next;
    }
    return x;
}

// Phi^-1(i / (n - 1)) with finite ends of +-10, which weigh nothing.
data::SamplesRef normal(std::size_t n) {
    std::vector<double> q(n);
    q.front() = -10;
    q.back() = 10;
    for (std::size_t i = 1; i + 1 < n; ++i) q[i] = normalQuantile(static_cast<double>(i) / static_cast<double>(n - 1));
    return samples(std::move(q));
}

std::vector<double> fields(const Moments& m) {
    return {m.mean, m.sigma, m.skewness, m.kurtosis, m.median, m.lscale, m.lskewness, m.lkurtosis};
}

// Each field within tolerance * max(floor, |want|): floor 1 for figures near 1,
// 0 for a purely relative comparison.
void expectMoments(const Moments& got, const std::vector<double>& want, double tolerance, double floor = 1) {
    const char* names[] = {"mean", "sigma", "skewness", "kurtosis", "median", "lscale", "lskewness", "lkurtosis"};
    const std::vector<double> have = fields(got);
    for (std::size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_NEAR(have[k], want[k], tolerance * std::fmax(floor, std::fabs(want[k])));
    }
}

TEST(Moments, TooFewSamplesGiveZeros) {
    for (const data::SamplesRef& cdf : {data::SamplesRef(), samples({}), samples({1, 2, 3, 4, 5, 6, 7, 8})}) {
        SCOPED_TRACE(cdf ? cdf->size() : -1);
        for (double v : fields(StatView::moments(cdf))) EXPECT_EQ(v, 0);
    }
}

// With n = 9 a step from 0 to 1 at index i has the mean sum(w_k, k >= i); the
// weights over 8 are 0, 55/24, -1/6, 11/8, 1, 11/8, -1/6, 55/24, 0 (sum 1).
TEST(Moments, WeightsForNineSamples) {
    const double weight[9] = {0, 55.0 / 24, -1.0 / 6, 11.0 / 8, 1, 11.0 / 8, -1.0 / 6, 55.0 / 24, 0};
    double tail = 0;
    for (int i = 8; i >= 0; --i) {
        tail += weight[i] / 8;
        std::vector<double> q(9, 0.0);
        for (int k = i; k < 9; ++k) q[static_cast<std::size_t>(k)] = 1;
        SCOPED_TRACE(i);
        EXPECT_NEAR(StatView::moments(samples(q)).mean, tail, 1e-15);
    }
    EXPECT_NEAR(tail, 1, 1e-15);
}

TEST(Moments, ClosedForms) {
    struct Case {
        const char* name;
        data::SamplesRef cdf;
        std::vector<double> want;  // mean, sigma, skewness, kurtosis, median, lscale, lskewness, lkurtosis
        double tolerance;
    };
    const Case cases[] = {
        // Uniform on [0, 1]: 1/2, sqrt(1/12), 0, 9/5, 1/2, 1/6, 0, 0 (exact), to rounding.
        {"uniform", uniform(4097), {0.5, std::sqrt(1.0 / 12), 0, 1.8, 0.5, 1.0 / 6, 0, 0}, 1e-9},
        // Standard normal sampled at 4097 points: the discretised figures (the exact
        // ones are sigma 1, kurtosis 3, lscale 1/sqrt(pi), lkurtosis 0.1226).
        {"normal", normal(4097), {0, 0.99976, 0, 2.9875, 0, 0.56413, 0, 0.12251}, 5e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMoments(StatView::moments(c.cdf), c.want, c.tolerance);
    }
}

TEST(Moments, InfiniteEndsMakeAllButTheMedianNaN) {
    for (const bool low : {true, false}) {
        std::vector<double> q = *uniform(101);
        (low ? q.front() : q.back()) = low ? -inf : inf;
        const Moments m = StatView::moments(samples(q));
        SCOPED_TRACE(low ? "low" : "high");
        const std::vector<double> have = fields(m);
        for (std::size_t k = 0; k < 8; ++k)
            if (k != 4) {
                EXPECT_TRUE(std::isnan(have[k])) << k;
            }
        EXPECT_DOUBLE_EQ(m.median, 0.5);
    }
}

TEST(Moments, EqualSamplesGiveTheirValueAndUnguardedRatios) {
    const Moments m = StatView::moments(samples(std::vector<double>(4097, 7.25)));
    EXPECT_NEAR(m.mean, 7.25, 1e-12);
    EXPECT_EQ(m.median, 7.25);
    // sigma is 0 or, through rounding, a tiny number or NaN; the ratios are not guarded.
    EXPECT_TRUE(std::isnan(m.sigma) || std::fabs(m.sigma) < 1e-6) << m.sigma;
    EXPECT_NEAR(m.lscale, 0, 1e-12);
}

// Figures of tools/stat_reference.py, run once on the quantile samples of the
// sample map (nside 32, seed 1, column I_STOKES) as dumped by this test with
// ORBELLE_DUMP_CDF=<file>. The script evaluates the same quadrature in numpy
// (vectorised, in a different summation order), so only rounding may differ.
TEST(Moments, RealMapAgreesWithIndependentEvaluation) {
    const data::SamplesRef cdf = testing_stat::sampleMapCdf();
    ASSERT_TRUE(cdf);
    if (const char* dump = std::getenv("ORBELLE_DUMP_CDF")) {
        if (FILE* out = std::fopen(dump, "w")) {
            for (double v : *cdf) std::fprintf(out, "%.17g\n", v);
            std::fclose(out);
        }
    }
    // 4097 sampled positions, four of them NaN pixels, which are left out.
    const std::size_t referenceCount = 4093;
    const std::vector<double> reference = {
        0.00024656758610667421,  0.0019975352965661596, -0.0051959710237895742, 1.9778147008683096,
        0.00026659262948669493,  0.0011493581053725437, -0.012604028900972418,  0.0069318070841201899};
    const std::vector<double> referencePercentiles = {-0.0031459538970817214, -0.0021243536836928357,
                                                      0.0025714029960624166, 0.0033020019360807612};
    ASSERT_EQ(cdf->size(), referenceCount);
    expectMoments(StatView::moments(cdf), reference, 1e-10, 0);
    for (std::size_t k = 0; k < StatView::percentiles.size(); ++k)
        EXPECT_NEAR(StatView::quantile(cdf, StatView::percentiles[k]), referencePercentiles[k],
                    1e-13 * std::fabs(referencePercentiles[k]));
}

TEST(Quantile, Interpolation) {
    struct Case {
        data::SamplesRef cdf;
        double p;
        double want;
    };
    const data::SamplesRef pair = samples({1, 3});
    const data::SamplesRef steps = samples({-2, 0, 0, 5, 9});
    const Case cases[] = {
        {nullptr, 0.5, 0},           {samples({}), 0.5, 0},  {samples({4}), 0.5, 0},
        {pair, 0.5, 2},              {pair, 0, 1},           {pair, 1, 3},
        {steps, 0, -2},              {steps, 1, 9},          {steps, 0.125, -1},
        {steps, 0.5, 0},             {steps, 0.625, 2.5},    {steps, 0.875, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.cdf ? c.cdf->size() : -1) << " samples, p " << c.p);
        EXPECT_DOUBLE_EQ(StatView::quantile(c.cdf, c.p), c.want);
    }
    // The normal percentiles come back as -2, -1, 1 and 2 standard deviations.
    const data::SamplesRef n = normal(4097);
    const double sigmas[] = {-2, -1, 1, 2};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(StatView::quantile(n, StatView::percentiles[k]), sigmas[k], 1e-4);
}

void expectSamples(const std::vector<Distribution>& got, const std::vector<Distribution>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(got[i].x, want[i].x);
        EXPECT_DOUBLE_EQ(got[i].cdf, want[i].cdf);
        EXPECT_DOUBLE_EQ(got[i].pdf, want[i].pdf);
        EXPECT_DOUBLE_EQ(got[i].delta, want[i].delta);
    }
}

TEST(Distribution, SmallArrays) {
    struct Case {
        const char* name;
        data::SamplesRef cdf;
        std::vector<Distribution> want;
    };
    const Case cases[] = {
        {"absent", nullptr, {}},
        {"one", samples({1}), {}},
        {"two", samples({1, 2}), {}},
        // Runs of one value each around a point mass.
        {"1 2 2 3", samples({1, 2, 2, 3}), {{1, 0, 0, 0}, {2, -1, -1, 1.0 / 3}, {3, 1, -1, 0}}},
        // A point mass first, then a run of two that closes the area at the end only.
        {"1 1 2 3", samples({1, 1, 2, 3}), {{1, -1, -1, 1.0 / 3}, {2, 2.0 / 3, -1, 0}, {3, 1, 0, 0}}},
        // One run: first and last sample, no inner ones below 33 values.
        {"1 2 3", samples({1, 2, 3}), {{1, 0, 0, 0}, {3, 1, 0, 0}}},
        // All equal: one bar of the whole mass, the peak stays -1.
        {"equal", samples({4, 4, 4, 4, 4}), {{4, -1, -1, 1}}},
        // A value that is not a number equals nothing, not even itself.
        {"NaN", samples({1, nan, nan, 2}), {{1, 0, 0, 0}, {2, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSamples(StatView::distribution(c.cdf), c.want);
    }
}

TEST(Distribution, DistinctSamplesAreThinnedAndNormalised) {
    const data::SamplesRef cdf = normal(4097);
    const data::Samples& q = *cdf;
    const std::vector<Distribution> got = StatView::distribution(cdf);
    ASSERT_EQ(got.size(), 257u);
    expectSamples({got.front()}, {{q[0], 0, 0, 0}});
    expectSamples({got.back()}, {{q[4096], 1, 0, 0}});
    double peak = 0;
    double rawPeak = 0;
    for (std::size_t k = 1; k + 1 < got.size(); ++k) {
        const std::size_t j = 16 * k;
        SCOPED_TRACE(j);
        EXPECT_EQ(got[k].x, q[j]);
        EXPECT_DOUBLE_EQ(got[k].cdf, static_cast<double>(j) / 4096);
        EXPECT_EQ(got[k].delta, 0);
        peak = std::fmax(peak, got[k].pdf);
        rawPeak = std::fmax(rawPeak, 2 / (q[j + 16] - q[j - 16]));
    }
    EXPECT_EQ(peak, 1);
    // Every density is its raw value over the raw peak (the densest point is the middle).
    EXPECT_DOUBLE_EQ(got[128].pdf, 1);
    EXPECT_DOUBLE_EQ(got[64].pdf, (2 / (q[1040] - q[1008])) / rawPeak);
}

TEST(Distribution, SampleRunKeepsTheMiddleOnItsGrid) {
    struct Case {
        std::size_t m;
        std::vector<std::size_t> inner;  // indices of inner samples
    };
    // j0 = (m / 2) mod 16; an inner j needs j >= 16 and j + 16 <= m - 1.
    const Case cases[] = {{1, {}}, {2, {}}, {32, {}}, {33, {16}}, {50, {25}}, {64, {16, 32}}, {100, {18, 34, 50, 66, 82}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        std::vector<double> run(c.m);
        for (std::size_t j = 0; j < c.m; ++j) run[j] = static_cast<double>(j * j) + 0.5;
        const auto n = static_cast<std::int64_t>(c.m + 10);
        const std::vector<Distribution> got = StatView::sampleRun(run, n, 16, 5);
        std::vector<Distribution> want = {{run[0], 5.0 / static_cast<double>(n - 1), -1, 0}};
        for (std::size_t j : c.inner)
            want.push_back({run[j], static_cast<double>(5 + j) / static_cast<double>(n - 1), 2 / (run[j + 16] - run[j - 16]), 0});
        if (c.m >= 2) want.push_back({run[c.m - 1], static_cast<double>(4 + c.m) / static_cast<double>(n - 1), -1, 0});
        expectSamples(got, want);
    }
}

TEST(Squash, Values) {
    struct Case {
        double x, rangemin, rangemax, want;
    };
    const Case cases[] = {
        {5, 0, 10, 5},
        {10, 0, 10, 10},
        {0, 0, 10, 0},
        {20, 0, 10, 10 + 10 / std::sqrt(5.0)},  // 14.4721
        {-1000, 0, 10, -1000 / std::sqrt(40001.0)},  // -4.99994
        {100, 3, 3, 100},       // no width: unchanged
        {20, 10, 0, 20},        // reversed: unchanged
        {20, nan, 10, 20},      // width not a number: unchanged
        {inf, 0, 10, 15},       // the infinities sit on the outer edges of the margins
        {-inf, 0, 10, -5},
        {10, -inf, 5, 10},      // an infinite width has no margin: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " in [" << c.rangemin << ", " << c.rangemax << "]");
        EXPECT_DOUBLE_EQ(StatView::squash(c.x, c.rangemin, c.rangemax), c.want);
    }
    EXPECT_TRUE(std::isnan(StatView::squash(nan, 0, 10)));
    // Continuous and strictly increasing, inside the margins.
    double previous = -inf;
    for (double x = -1e4; x <= 1e4; x += 0.37) {
        const double y = StatView::squash(x, -2, 3);
        ASSERT_GT(y, previous) << x;
        ASSERT_GT(y, -4.5);
        ASSERT_LT(y, 5.5);
        previous = y;
    }
    // squashDistribution moves x only.
    const std::vector<Distribution> moved = StatView::squashDistribution({{20, 0.5, 0.25, 0.125}}, 0, 10);
    expectSamples(moved, {{10 + 10 / std::sqrt(5.0), 0.5, 0.25, 0.125}});
}

TEST(ChartDomain, ExactOrDrawable) {
    struct Case {
        const char* name;
        double rangemin, rangemax;
        std::vector<double> xs;  // sample positions
        double lo, hi;
    };
    const Case cases[] = {
        {"range", -1, 4, {-9, 9}, -1, 4},
        {"reversed", 4, -1, {-9, 9}, -1, 4},
        {"empty", 6, 6, {-9, 9}, 3, 9},
        {"empty at 0", 0, 0, {}, -0.5, 0.5},
        {"NaN end", nan, 4, {-inf, -3, 2, 7}, -3, 7},
        {"infinite ends", -inf, inf, {-3, 2}, -3, 2},
        {"NaN, one sample", nan, nan, {-2}, -3, -1},
        {"NaN, no samples", nan, nan, {}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Distribution> list;
        for (double x : c.xs) list.push_back({x, 0, 0, 0});
        const auto [lo, hi] = chartDomain(c.rangemin, c.rangemax, list);
        EXPECT_DOUBLE_EQ(lo, c.lo);
        EXPECT_DOUBLE_EQ(hi, c.hi);
    }
}

}  // namespace
}  // namespace orbelle::app
