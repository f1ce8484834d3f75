// The analysis in bounded memory against the whole-index analysis: sorted runs in
// argsort's order, and the same samples and ranked map from CpuMap::analyze.
#include "data/CpuMap.h"
#include "data/Quadsort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace orbelle::data {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The values of a named pattern: each row of the table below stresses one way of
// cutting the runs.
std::vector<float> values(const std::string& name, std::size_t n) {
    std::mt19937 rng(7);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float r = std::uniform_real_distribution<float>(-1, 1)(rng);
        if (name == "random")
            v[i] = r;
        else if (name == "few distinct")  // every value a run longer than the limit
            v[i] = static_cast<float>(i * 2654435761u % 5);
        else if (name == "half bad pixels")  // one value taking half the map, like a mask
            v[i] = i % 2 ? -1.6375e30f : r;
        else if (name == "signed zeros")  // -0 and +0 compare equal: pixel order between them
            v[i] = i % 3 == 0 ? -0.0f : i % 3 == 1 ? 0.0f : r;
        else if (name == "nan and infinities")
            v[i] = i % 7 == 0 ? nan : i % 11 == 0 ? inf : i % 13 == 0 ? -inf : r;
        else if (name == "nan payloads") {  // NaNs whose keys lie next to the infinities'
            const std::uint32_t bits[] = {0x7f800001u, 0xff800001u, 0x7f80ffffu, 0xffc00000u, 0xfffffffeu};
            float payload;
            std::memcpy(&payload, &bits[i % 5], sizeof payload);
            v[i] = i % 4 == 0 ? payload : i % 400 == 1 ? inf : i % 400 == 3 ? -inf : r;
        } else if (name == "narrow range")  // all keys in one bucket of the top 16 bits
            v[i] = 1.0f + static_cast<float>(i % 50000) * 1e-7f;
        else if (name == "descending")
            v[i] = -static_cast<float>(i);
        else if (name == "all nan")
            v[i] = nan;
    }
    return v;
}

TEST(VisitSortedRuns, ConcatenatedRunsAreArgsortsOrder) {
    struct Case {
        const char* pattern;
        std::size_t n;
        std::size_t limit;
    };
    // Limits of 2^16 cut these maps into many runs; the largest limit gives one run.
    const Case cases[] = {
        {"random", 1'000'003, 1 << 16}, {"random", 1'000'003, 1 << 22},  {"few distinct", 400'000, 1 << 16},
        {"half bad pixels", 600'000, 1 << 16}, {"signed zeros", 300'000, 1 << 16},
        {"nan and infinities", 500'000, 1 << 16}, {"nan payloads", 300'000, 1 << 16},
        {"narrow range", 700'000, 1 << 16},
        {"descending", 300'000, 1 << 16},      {"all nan", 200'000, 1 << 16},   {"random", 12, 1 << 16},
        {"random", 1, 1 << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " n=" + std::to_string(c.n) + " limit=" + std::to_string(c.limit));
        const std::vector<float> v = values(c.pattern, c.n);
        std::vector<std::int32_t> expected(c.n);
        argsort(v.data(), expected.data(), static_cast<std::int64_t>(c.n));

        std::vector<std::int32_t> got;
        std::int64_t next = 0;
        std::size_t longest = 0;
        ASSERT_TRUE(visitSortedRuns(v.data(), static_cast<std::int64_t>(c.n), c.limit,
                                    [&](std::int64_t position, const std::int32_t* pixels, std::size_t count) {
                                        EXPECT_EQ(position, next);
                                        next += static_cast<std::int64_t>(count);
                                        longest = std::max(longest, count);
                                        got.insert(got.end(), pixels, pixels + count);
                                    }));
        EXPECT_LE(longest, c.limit);
        EXPECT_EQ(got, expected);
    }
}

TEST(Analyze, GivesTheSamplesAndRankedMapOfIndexAndRanked) {
    // Runs of 2^16 pixels cut the nside 128 maps into several.
    for (const std::int64_t nside : {1, 2, 32, 128}) {
        for (const char* pattern : {"random", "half bad pixels", "nan and infinities"}) {
            SCOPED_TRACE(std::string(pattern) + " nside=" + std::to_string(nside));
            const std::size_t n = static_cast<std::size_t>(12 * nside * nside);
            const std::vector<float> v = values(pattern, n);
            auto copy = [&] {
                FloatBlock block(new float[n]);
                std::memcpy(block.get(), v.data(), n * sizeof(float));
                return std::make_shared<CpuMap>(nside, std::move(block), -1.0, 1.0);
            };
            const auto whole = copy();
            whole->index();
            const auto expectedRanked = whole->ranked();
            const auto bounded = copy();
            const auto ranked = bounded->analyze(true, 1 << 16);
            ASSERT_TRUE(bounded->cdf());
            EXPECT_EQ(*bounded->cdf(), *whole->cdf());
            ASSERT_TRUE(ranked);
            EXPECT_EQ(ranked->min(), 0.0);
            EXPECT_EQ(ranked->max(), 1.0);
            EXPECT_EQ(std::memcmp(ranked->ptr(), expectedRanked->ptr(), n * sizeof(float)), 0);
            EXPECT_EQ(bounded->idx(), nullptr);  // no index of all pixels is kept

            const auto samplesOnly = copy();
            EXPECT_EQ(samplesOnly->analyze(false, 1 << 16), nullptr);
            ASSERT_TRUE(samplesOnly->cdf());
            EXPECT_EQ(*samplesOnly->cdf(), *whole->cdf());
        }
    }
}

}  // namespace
}  // namespace orbelle::data
