// The five transform kernels against double-precision references of their formulas.
#include "render/DataTransformer.h"
#include "render/MetalKernel.h"

#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orbelle;
using test::floatBuffer;
using test::floatsOf;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaNValue = std::numeric_limits<float>::quiet_NaN();

// Twelve values (an nside-1 map) covering the special cases of a sky map.
const std::vector<float> kValues = {kNaNValue, kInf, -kInf, -1.6375e30f, -3.5f, -1e-3f, 0.0f, 1e-30f, 0.75f, 2.0f, 1e5f, 3e38f};

void expectClose(double got, double want, const char* what, std::size_t i) {
    SCOPED_TRACE(::testing::Message() << what << " at " << i << ": got " << got << ", want " << want);
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got));
    } else if (std::isinf(want)) {
        EXPECT_EQ(got, want);
    } else {
        EXPECT_NEAR(got, want, 2e-6 * std::fmax(1.0, std::fabs(want)));
    }
}

// Runs `kernel` over `source` into an output four values longer, prefilled with a
// sentinel; the extra values lie outside the grid and must keep it.
std::vector<float> runTransform(const char* kernel, const std::vector<float>& source, float mu, float s) {
    const render::MetalKernel k(kernel);
    std::vector<float> out(source.size() + 4, 7.0f);
    auto output = floatBuffer(out);
    const float params[2] = {mu, s};
    test::runPass(k, {floatBuffer(source), output, test::bufferOf(params, sizeof params)}, {});
    return floatsOf(output);
}

}  // namespace

TEST(TransformKernels, FunctionTransformsMatchTheirFormulas) {
    using enum data::DataTransform;
    struct Case {
        const char* kernel;
        data::DataTransform transform;
        float mu, sigma;
    };
    const Case cases[] = {
        {"log_transform", log, 0.0f, 0.0f},      {"log_transform", log, 0.75f, 0.0f},
        {"log_transform", log, -2.0f, 3.0f},     {"asinh_transform", asinh, 0.0f, 0.0f},
        {"asinh_transform", asinh, 1.5f, -2.0f}, {"atan_transform", atan, 0.0f, 0.0f},
        {"atan_transform", atan, -1.0f, 4.0f},   {"tanh_transform", tanh, 0.0f, 0.0f},
        {"tanh_transform", tanh, 0.5f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kernel << " mu " << c.mu << " sigma " << c.sigma);
        const float s = static_cast<float>(std::exp(double(c.sigma)));
        const std::vector<float> out = runTransform(c.kernel, kValues, c.mu, s);
        for (std::size_t i = 0; i < kValues.size(); ++i) {
            // The reference of the formula, in double, from the float inputs the kernel sees.
            const double x = kValues[i], mu = c.mu, scale = s;
            double want = 0;
            switch (c.transform) {
            case log: want = std::isnan(x - mu) ? x - mu : std::log(std::fmax(x - mu, 1.1754943508222875e-38)); break;
            case asinh: want = std::asinh((x - mu) / scale); break;
            case atan: want = std::atan((x - mu) / scale); break;
            case tanh: want = std::tanh((x - mu) / scale); break;
            default: FAIL();
            }
            expectClose(out[i], want, c.kernel, i);
        }
        for (std::size_t i = kValues.size(); i < out.size(); ++i)
            EXPECT_EQ(out[i], 7.0f) << "value " << i << " lies outside the grid";
    }
}

TEST(TransformKernels, LogFloorsAtTheSmallestNormalFloat) {
    const std::vector<float> v = {1.0f, 0.5f, -kInf, 2.0f};
    const std::vector<float> out = runTransform("log_transform", v, 1.0f, 1.0f);
    for (int i : {0, 1, 2})
        EXPECT_FLOAT_EQ(out[i], -87.3365447505531f) << i;
    EXPECT_FLOAT_EQ(out[3], 0.0f);
}

namespace {

// sqrt(2) erfinv(2u - 1) with u clamped to the quantile range of n ranks, in double.
double normReference(double u, double n) {
    const double lo = 1.0 / (n - 1.0), hi = (n - 2.0) / (n - 1.0);
    return 1.4142135623730951 * render::erfinv(2.0 * std::clamp(u, lo, hi) - 1.0);
}

}  // namespace

TEST(TransformKernels, NormTransformGivesTheNormalQuantileOfEachRank) {
    const std::size_t n = 12;
    std::vector<float> ranks(n);
    for (std::size_t i = 0; i < n; ++i)
        ranks[i] = static_cast<float>(double(i) / double(n - 1));
    // mu and s are not read: pass nonsense to show it.
    const std::vector<float> out = runTransform("norm_transform", ranks, 5.0f, 9.0f);
    for (std::size_t i = 0; i < n; ++i)
        expectClose(out[i], normReference(ranks[i], n), "rank", i);
    // The end ranks land on the range the transformer reports, ∓1.3351779.
    EXPECT_NEAR(out[0], -1.3351779, 2e-6);
    EXPECT_NEAR(out[n - 1], 1.3351779, 2e-6);
    EXPECT_NEAR(out[n / 2 - 1], -out[n / 2], 1e-6);
    for (std::size_t i = n; i < out.size(); ++i)
        EXPECT_EQ(out[i], 7.0f);

    // NaN stays NaN; anything beyond 0...1 is clamped like the end ranks.
    std::vector<float> odd(n, 0.5f);
    odd[0] = kNaNValue;
    odd[1] = -3.0f;
    odd[2] = 7.0f;
    odd[3] = -kInf;
    const std::vector<float> o = runTransform("norm_transform", odd, 0, 1);
    EXPECT_TRUE(std::isnan(o[0]));
    EXPECT_FLOAT_EQ(o[1], out[0]);
    EXPECT_FLOAT_EQ(o[2], out[n - 1]);
    EXPECT_FLOAT_EQ(o[3], out[0]);
    EXPECT_EQ(o[4], 0.0f);
}

TEST(TransformKernels, NormTransformStaysFiniteWhereFloatRanksReachOne) {
    // Above 2^24 values the float ranks near 1 are coarser than 1/(n - 1) and the top
    // rank is 1.0f; it must still give the finite top quantile (nside 1200: n = 17 280 000).
    const std::size_t n = 12 * 1200 * 1200;
    std::vector<float> ranks(n, 0.5f);
    ranks[0] = 0.0f;
    ranks[1] = 1.0f;
    ranks[2] = static_cast<float>(double(n - 2) / double(n - 1));  // 1 - 2^-24, just inside
    ranks[3] = static_cast<float>(1.0 / double(n - 1));
    const std::vector<float> out = runTransform("norm_transform", ranks, 0, 1);
    const double lowest = normReference(0.0, n), highest = normReference(1.0, n);
    EXPECT_NEAR(out[0], lowest, 1e-5 * std::fabs(lowest));
    EXPECT_NEAR(out[1], highest, 1e-5 * highest);
    EXPECT_NEAR(out[2], normReference(ranks[2], n), 1e-5 * highest);
    EXPECT_NEAR(out[3], lowest, 1e-5 * std::fabs(lowest));
    EXPECT_EQ(out[4], 0.0f);
}
