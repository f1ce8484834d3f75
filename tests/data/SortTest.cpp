// The pixel sort against a stable reference sort (every code path of the quadsort,
// its buffer fallbacks and the parallel merge), NaN and infinite values, and the
// analysis built on it: quantile samples and ranked maps.
#include "data/CpuMap.h"
#include "data/Quadsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <numeric>
#include <random>
#include <vector>

namespace orbelle::data {
namespace {

using Indices = std::vector<std::int32_t>;

// Feeds pixel numbers and a value array to the index sorts and compares the reordered numbers with
// those of a simple reference. Since the inputs are full of equal values, an entry-by-entry match
// checks stability as well as order. The core and parallel entry points are also called directly,
// with allocators that refuse memory and log each request in the shared list requests. The later
// tests go through CpuMap, where index() has to run before cdf() and idx() give results, while
// ranked() sorts by itself.
Indices identity(std::size_t n) {
    Indices idx(n);
    std::iota(idx.begin(), idx.end(), 0);
    return idx;
}

// The expected order: std::stable_sort with the same comparison, NaN pixels last in
// their input order.
Indices reference(const std::vector<float>& values, Indices idx) {
    // NaN has to leave the range first: it compares false with everything, so `<` would not be a
    // valid ordering for std::stable_sort. The partition is a stable one because the NaN pixels
    // must keep their input order too.
    auto mid = std::stable_partition(idx.begin(), idx.end(), [&](std::int32_t p) { return !std::isnan(values[p]); });
    std::stable_sort(idx.begin(), mid, [&](std::int32_t a, std::int32_t b) { return values[a] < values[b]; });
    return idx;
}

// Values with many ties: `distinct` different values spread over n pixels.
std::vector<float> randomValues(std::size_t n, std::uint32_t distinct, std::uint32_t seed) {
    std::mt19937 rng(seed);
    // distinct must be at least 1, since 0 - 1 wraps to the largest unsigned value.
    std::uniform_int_distribution<std::uint32_t> pick(0, distinct - 1);
    std::vector<float> values(n);
    // Quarter steps are exact in float for the picks used here (below 2^24), so two different
    // picks never round to the same value. With distinct = 50 the values run from -3.0 to 9.25.
    for (float& v : values)
        v = static_cast<float>(pick(rng)) * 0.25f - 3.0f;
    return values;
}

// Sizes around every threshold: small sorts (< 4, < 8, < 16, < 32), the quad-swap
// pass (blocks of 8 and 32 with tails), swap sizes 32, 128, 512, 2048, 8192 and the
// rotation merges above them.
const std::size_t kSizes[] = {0,   1,   2,   3,   4,   5,   7,    8,    9,    15,   16,   17,    23,    31,
                              32,  33,  39,  40,  63,  64,  65,   100,  127,  128,  129,  255,   256,   257,
                              511, 512, 513, 777, 1000, 2047, 2048, 2049, 5003, 8191, 8192, 8193, 33333, 70001};

TEST(QuadsortIndices, MatchesStableReferenceOnRandomDataWithTies) {
    for (std::size_t n : kSizes) {
        // 1 makes all values equal, so the result must be the identity; with 2^20 ties are rare
        // and the order rests on the values.
        for (std::uint32_t distinct : {1u, 3u, 50u, 1u << 20}) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " distinct=" << distinct);
            // The seed depends only on the case, so a failing combination fails again with the
            // same data.
            const auto values = randomValues(n, distinct, static_cast<std::uint32_t>(n * 31 + distinct));
            Indices idx = identity(n);
            // The first size is 0, so the sort must also accept a zero length together with the
            // data() of an empty vector, which may be null.
            quadsortIndices(idx.data(), static_cast<std::int64_t>(n), values.data());
            ASSERT_EQ(idx, reference(values, identity(n)));
        }
    }
}

TEST(QuadsortIndices, SortsAnyStartingPermutationStably) {
    // Not only the identity: equal values must keep the order they come in.
    for (std::size_t n : {20u, 300u, 9000u}) {
        SCOPED_TRACE(n);
        // Seven values over 9000 pixels leave well over a thousand pixels per value, so nearly
        // every comparison that matters for stability occurs.
        const auto values = randomValues(n, 7, 99);
        Indices start = identity(n);
        std::shuffle(start.begin(), start.end(), std::mt19937(5));
        // Sorting works in place, so the starting order is kept aside: the reference needs it,
        // because ties are settled by the shuffled order and not by pixel number.
        Indices idx = start;
        quadsortIndices(idx.data(), static_cast<std::int64_t>(n), values.data());
        EXPECT_EQ(idx, reference(values, start));
    }
}

// Every sequence of length 1 to 8 over three values: the networks, the insertion
// and the ordered/reversed shortcuts, exhaustively.
TEST(QuadsortIndices, SmallSortsAreExactForEverySequenceOfThreeValues) {
    for (std::size_t n = 1; n <= 8; ++n) {
        std::size_t count = 1;
        for (std::size_t i = 0; i < n; ++i)
            count *= 3;
        // Each code from 0 to 3^n - 1 stands for one sequence; for n = 8 that is 6561 of them,
        // 9840 over all lengths.
        for (std::size_t code = 0; code < count; ++code) {
            std::vector<float> values(n);
            // The base-3 digits of code become the values, lowest digit first. For n = 3 and code
            // = 5 the digits are 2, 1, 0, which is a strictly descending input.
            for (std::size_t i = 0, c = code; i < n; ++i, c /= 3)
                values[i] = static_cast<float>(c % 3);
            Indices idx = identity(n);
            quadsortIndices(idx.data(), static_cast<std::int64_t>(n), values.data());
            ASSERT_EQ(idx, reference(values, identity(n))) << "n=" << n << " code=" << code;
        }
    }
}

// name must be one of the strings compared below; any other leaves the vector all zero.
std::vector<float> pattern(const char* name, std::size_t n) {
    std::vector<float> v(n);
    // Comparing the char pointers themselves would compare addresses, hence the std::string.
    const std::string kind = name;
    // Some worked values: "descending pairs" gives 0, 0, -1, -1; "descending then ascending" with
    // n = 6 gives 0, -1, -2, 3, 4, 5; "sawtooth" drops from 36 back to 0 at i = 37; "descending
    // blocks" runs from 0 to -23 and restarts at 100 for i = 24.
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<float>(i);
        if (kind == "ascending")
            v[i] = x;
        else if (kind == "descending")
            v[i] = -x;
        else if (kind == "equal")
            v[i] = 1.5f;
        else if (kind == "descending pairs")  // non-strict descent: ties inside the run
            v[i] = -static_cast<float>(i / 2);
        else if (kind == "descending then ascending")
            v[i] = i < n / 2 ? -x : x;
        else if (kind == "ascending then descending")
            v[i] = i < n / 2 ? x : -x;
        else if (kind == "sawtooth")
            v[i] = static_cast<float>(i % 37);
        else if (kind == "descending blocks")  // strictly descending runs of 24 that restart higher
            v[i] = static_cast<float>((i / 24) * 100) - static_cast<float>(i % 24);
        else if (kind == "descending except last")
            v[i] = i + 1 == n ? 1e9f : -x;
    }
    return v;
}

TEST(QuadsortIndices, PatternedInputs) {
    const char* kinds[] = {"ascending",  "descending",        "equal",
                           "descending pairs", "descending then ascending", "ascending then descending",
                           "sawtooth", "descending blocks", "descending except last"};
    for (const char* kind : kinds) {
        // Every shape meets every size, so the turning points and block ends fall at different
        // places relative to the sort's own blocks.
        for (std::size_t n : kSizes) {
            SCOPED_TRACE(testing::Message() << kind << " n=" << n);
            const auto values = pattern(kind, n);
            Indices idx = identity(n);
            quadsortIndices(idx.data(), static_cast<std::int64_t>(n), values.data());
            ASSERT_EQ(idx, reference(values, identity(n)));
        }
    }
}

TEST(QuadsortIndices, AscendingIsIdentityAndStrictlyDescendingIsReversal) {
    for (std::size_t n : {12u, 48u, 1000u, 3072u}) {
        SCOPED_TRACE(n);
        Indices idx = identity(n);
        const auto up = pattern("ascending", n);
        quadsortIndices(idx.data(), static_cast<std::int64_t>(n), up.data());
        EXPECT_EQ(idx, identity(n));

        const auto down = pattern("descending", n);
        // The first sort worked in place, so the starting order is set up again.
        idx = identity(n);
        quadsortIndices(idx.data(), static_cast<std::int64_t>(n), down.data());
        // No two values are equal here, so a plain reversal is the stable answer. With ties, as in
        // "descending pairs", reversing a whole run would swap equal pixels.
        Indices reversed = identity(n);
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(idx, reversed);
    }
}

// Allocators that refuse, to reach the fallbacks; they record what was asked for. The
// parallel sort calls them from several threads at once.
std::mutex requestsMutex;
std::vector<std::size_t> requests;
void record(std::size_t count) {
    std::lock_guard lock(requestsMutex);
    requests.push_back(count);
}
std::int32_t* refuseAboveFiveTwelve(std::size_t count) {
    record(count);
    return count > 512 ? nullptr : detail::mallocIndices(count);
}
std::int32_t* refuseAll(std::size_t count) {
    record(count);
    return nullptr;
}

TEST(QuadsortCore, BufferFallbacksGiveTheSameOrder) {
    struct Case {
        const char* path;
        detail::Allocator allocate;
    };
    const Case cases[] = {{"512 entries", refuseAboveFiveTwelve}, {"local 32 entries", refuseAll}};
    for (const Case& c : cases) {
        // All sizes are above 31, the length at which no buffer is asked for, so the allocator
        // matters in every case unless the data are already in order.
        for (std::size_t n : {33u, 100u, 600u, 2049u, 5003u, 40000u, 131075u}) {
            for (std::uint32_t distinct : {2u, 1000u, 1u << 24}) {
                SCOPED_TRACE(testing::Message() << c.path << " n=" << n << " distinct=" << distinct);
                const auto values = randomValues(n, distinct, static_cast<std::uint32_t>(n + distinct));
                Indices idx = identity(n);
                // The core is called directly because it takes the allocator as an argument; the
                // result must not depend on how much memory was granted.
                detail::quadsortCore(idx.data(), n, values.data(), c.allocate);
                ASSERT_EQ(idx, reference(values, identity(n)));
            }
        }
    }
    // Runs, ties and restarts over 50001 entries, merged with the smallest buffer, put the most
    // work on the merges that cannot copy a whole run aside.
    for (const char* kind : {"descending pairs", "descending then ascending", "sawtooth", "descending blocks"}) {
        SCOPED_TRACE(kind);
        const auto values = pattern(kind, 50001);
        Indices idx = identity(values.size());
        detail::quadsortCore(idx.data(), idx.size(), values.data(), refuseAll);
        ASSERT_EQ(idx, reference(values, identity(values.size())));
    }
}

TEST(QuadsortCore, AsksForTheSwapSizeThenFiveTwelve) {
    // Swap size: 32 times 4 while 4 x size <= n. 5003 -> 2048; 600 -> 512; 100 -> 32.
    struct Case {
        std::size_t n;
        std::vector<std::size_t> asked;
    };
    // For 5003 the size grows 32, 128, 512, 2048 and stops, as 4 * 2048 = 8192 is above n. For 600
    // it stops at 512, so the same amount is asked for twice. 31 entries are sorted without any
    // request.
    const Case cases[] = {{5003, {2048, 512}}, {600, {512, 512}}, {100, {32, 512}}, {31, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // The list still holds what earlier cases and tests asked for, and the comparison below
        // covers all of it.
        requests.clear();
        // The data must be unordered, since an input that is already in order would end before any
        // request.
        const auto values = randomValues(c.n, 1000, 3);
        Indices idx = identity(c.n);
        detail::quadsortCore(idx.data(), c.n, values.data(), refuseAll);
        EXPECT_EQ(requests, c.asked);
    }
    // A sorted or strictly descending input ends after the quad-swap pass, without a buffer.
    requests.clear();
    const auto down = pattern("descending", 5003);
    Indices idx = identity(down.size());
    detail::quadsortCore(idx.data(), idx.size(), down.data(), refuseAll);
    EXPECT_TRUE(requests.empty());
}

TEST(ParallelQuadsort, ChunkedSortAndMergeMatchTheReference) {
    for (std::size_t chunks : {1u, 2u, 3u, 5u, 8u, 13u}) {
        // The sizes do not all divide evenly: 1000 entries in 13 chunks leave a remainder of 12,
        // so chunks of unequal length have to be merged as well.
        for (std::size_t n : {1000u, 65537u, 300001u}) {
            SCOPED_TRACE(testing::Message() << "chunks=" << chunks << " n=" << n);
            // With 500 different values, 300001 pixels hold about 600 of each, so ties reach
            // across chunk borders. A merge has to take equal entries from the earlier chunk first
            // to match the reference.
            const auto values = randomValues(n, 500, static_cast<std::uint32_t>(chunks * n));
            Indices idx = identity(n);
            detail::parallelQuadsort(idx.data(), n, values.data(), chunks);
            ASSERT_EQ(idx, reference(values, identity(n)));
        }
    }
    // Without memory for the second array (and for the pieces' buffers) the pieces
    // are merged in place.
    for (detail::Allocator allocate : {refuseAll, refuseAboveFiveTwelve}) {
        for (std::size_t chunks : {2u, 7u}) {
            SCOPED_TRACE(testing::Message() << "refusing allocator, chunks=" << chunks);
            // 100003 leaves a remainder of 1 for both 2 and 7 chunks, so the in-place merge also
            // meets pieces of unequal length.
            const std::size_t n = 100003;
            const auto values = randomValues(n, 300, 17);
            Indices idx = identity(n);
            detail::parallelQuadsort(idx.data(), n, values.data(), chunks, allocate);
            ASSERT_EQ(idx, reference(values, identity(n)));
        }
    }
}

TEST(Argsort, LargeInputTakesTheParallelPathAndAgrees) {
    const std::size_t n = 600011;
    const auto values = randomValues(n, 4096, 11);
    // argsort has to write the starting order itself, unlike quadsortIndices, which sorts the one
    // it is given. The -1 entries would show if it relied on the old contents or left some
    // unwritten.
    Indices idx(n, -1);
    argsort(values.data(), idx.data(), static_cast<std::int64_t>(n));
    EXPECT_EQ(idx, reference(values, identity(n)));
}

// Takes its argument by value, so sorting does not disturb the caller's order. Once sorted, a
// permutation equals 0 to n - 1; a lost or doubled pixel breaks that.
bool isPermutation(Indices idx) {
    std::sort(idx.begin(), idx.end());
    return idx == identity(idx.size());
}

TEST(QuadsortIndices, NaNPixelsGoLastInTheirOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t n : {5u, 31u, 100u, 5003u, 400009u}) {
        for (std::size_t every : {2u, 7u}) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " NaN every " << every);
            auto values = randomValues(n, 20, static_cast<std::uint32_t>(n));
            // Starting at 1 keeps pixel 0 a number. For n = 5 and every = 2, pixels 1 and 3 become
            // NaN.
            for (std::size_t i = 1; i < n; i += every)
                values[i] = nan;
            const Indices expected = reference(values, identity(n));

            Indices viaArgsort(n);
            argsort(values.data(), viaArgsort.data(), static_cast<std::int64_t>(n));
            // Checked apart from the order, so a failure tells whether pixels were lost or merely
            // misplaced.
            EXPECT_TRUE(isPermutation(viaArgsort));
            EXPECT_EQ(viaArgsort, expected);

            Indices shuffled = identity(n);
            std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(1));
            Indices idx = shuffled;
            quadsortIndices(idx.data(), static_cast<std::int64_t>(n), values.data());
            EXPECT_TRUE(isPermutation(idx));
            // The NaN pixels, too, are expected in their shuffled order and not by pixel number.
            EXPECT_EQ(idx, reference(values, shuffled));
        }
    }
    // All NaN: pixel order.
    const std::vector<float> allNaN(40, nan);
    Indices idx(40);
    argsort(allNaN.data(), idx.data(), 40);
    EXPECT_EQ(idx, identity(40));
}

TEST(QuadsortIndices, InfinitiesAndTheBadPixelValueAreOrdinaryValues) {
    const float inf = std::numeric_limits<float>::infinity();
    // 0.0 and -0.0 compare equal, so pixel 4 stays ahead of pixel 5; an order based on bit
    // patterns would swap them.
    const std::vector<float> values = {3.0f, inf, -1.6375e30f, -inf, 0.0f, -0.0f, -1.6375e30f, inf, -inf, 1.0f};
    Indices idx(values.size());
    argsort(values.data(), idx.data(), static_cast<std::int64_t>(values.size()));
    // -inf (3, 8), -1.6375e30 (2, 6), then the zeros equal in pixel order (4, 5), 1, 3, +inf (1, 7).
    EXPECT_EQ(idx, (Indices{3, 8, 2, 6, 4, 5, 9, 0, 1, 7}));
}

TEST(FillRanks, ScalesPositionsToUnitRange) {
    const Indices idx = {2, 0, 3, 1};
    std::vector<float> ranks(4, -1.0f);
    // idx lists pixels by position and ranks is filled by pixel: position 0 holds pixel 2, so
    // ranks[2] is 0; position 1 holds pixel 0, so ranks[0] is 1/3; the last position gives pixel 1
    // the rank 1.
    fillRanks(idx.data(), ranks.data(), 4);
    EXPECT_EQ(ranks, (std::vector<float>{static_cast<float>(1.0 / 3.0), 1.0f, 0.0f, static_cast<float>(2.0 / 3.0)}));

    // With one pixel the divisor n - 1 is 0; the rank must come out as 0 and not as the NaN of 0 /
    // 0.
    const Indices single = {0};
    float one = -1.0f;
    fillRanks(single.data(), &one, 1);
    EXPECT_EQ(one, 0.0f);
}

// ---- analysis of a CpuMap ----

// A map whose pixel q holds a distinct value; sorted position p holds value p.
std::shared_ptr<CpuMap> permutedMap(std::int64_t nside, std::uint32_t seed) {
    const std::int64_t npix = 12 * nside * nside;
    Indices order = identity(static_cast<std::size_t>(npix));
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    FloatBlock block(new float[static_cast<std::size_t>(npix)]);
    for (std::int64_t q = 0; q < npix; ++q)
        block[q] = static_cast<float>(order[static_cast<std::size_t>(q)]);
    // The last two arguments are the known extremes of the shuffled values, 0 and npix - 1.
    return std::make_shared<CpuMap>(nside, std::move(block), 0.0, static_cast<double>(npix - 1));
}

TEST(ComputeCDF, SamplesEveryStepAndTheLastPositionWhenStepDividesNpix) {
    struct Case {
        std::int64_t nside;
        std::size_t samples;
        double last;  // the last sample = its sorted position
    };
    // step = npix / 4096 (at least 1); positions 0, step, ... < npix, plus npix - 1
    // when step divides npix. nside 100: npix 120000, step 29, last position 119973.
    const Case cases[] = {{1, 13, 11}, {2, 49, 47}, {16, 3073, 3071}, {32, 4097, 12287}, {64, 4097, 49151},
                          {100, 4138, 119973}};
    // For nside 1 the step is 1: 12 positions plus position 11 once more make 13 samples. For
    // nside 32 the step is 12288 / 4096 = 3: 4096 positions plus 12287 make 4097. For nside 100,
    // 29 does not divide 120000, so the 4138 positions get no extra one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nside);
        auto map = permutedMap(c.nside, 7);
        EXPECT_EQ(map->cdf(), nullptr);
        map->index();
        const SamplesRef cdf = map->cdf();
        ASSERT_NE(cdf, nullptr);
        ASSERT_EQ(cdf->size(), c.samples);
        EXPECT_EQ(cdf->back(), c.last);
        const std::int64_t npix = map->npix();
        std::int64_t step = npix / 4096;
        if (step < 2)
            step = 1;
        // The last sample is left out, as it need not be a multiple of the step: for nside 32, k =
        // 4096 would give 12288, but the sample is 12287.
        for (std::size_t k = 0; k + 1 < cdf->size(); ++k)
            ASSERT_EQ((*cdf)[k], static_cast<double>(static_cast<std::int64_t>(k) * step)) << k;
    }
}

TEST(ComputeCDF, OtherStepCountsReplaceTheSamplesWhole) {
    auto map = permutedMap(2, 3);  // 48 pixels
    map->index();
    // Keeping this reference shows that computeCDF puts a new list in place and does not write
    // into the one already handed out.
    const SamplesRef before = map->cdf();
    map->computeCDF(4);  // step 12: positions 0, 12, 24, 36, then 47
    const SamplesRef after = map->cdf();
    EXPECT_EQ(*after, (Samples{0, 12, 24, 36, 47}));
    EXPECT_EQ(before->size(), 49u);  // the earlier list is untouched
    map->computeCDF(0);              // no steps: every position
    EXPECT_EQ(map->cdf()->size(), 49u);
}

TEST(ComputeCDF, LeavesOutNaNAndKeepsInfinities) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    FloatBlock block(new float[12]{5, nan, -inf, 2, -1.6375e30f, nan, inf, 1, 1, 0, 3, 4});
    CpuMap map(1, std::move(block), -inf, inf);
    // Step 1 visits 12 positions and then position 11 again. Positions 10 and 11 hold NaN, so
    // three of the 13 visits are dropped and ten samples remain.
    map.index();
    // Sorted: -inf, -1.6375e30, 0, 1, 1, 2, 3, 4, 5, inf, NaN, NaN; positions 0..11 and 11.
    EXPECT_EQ(*map.cdf(), (Samples{-inf, -1.6375e30f, 0, 1, 1, 2, 3, 4, 5, inf}));
    // The index still covers every pixel: the NaN pixels 1 and 5 are missing from the samples only
    // and fill the last two positions.
    const std::int32_t* idx = map.idx();
    ASSERT_NE(idx, nullptr);
    EXPECT_EQ(idx[10], 1);
    EXPECT_EQ(idx[11], 5);
}

TEST(Ranked, AllEqualValuesRankInPixelOrder) {
    const std::int64_t npix = 48;
    FloatBlock block(new float[npix]);
    std::fill(block.get(), block.get() + npix, 2.5f);
    CpuMap map(2, std::move(block), 2.5, 2.5);
    map.index();
    const std::int32_t* idx = map.idx();
    ASSERT_NE(idx, nullptr);
    EXPECT_EQ(Indices(idx, idx + npix), identity(npix));
    const auto ranked = map.ranked();
    ASSERT_NE(ranked, nullptr);
    // 47 is npix - 1. The expected value is divided in double and then rounded to float, so the
    // exact comparison holds only if the ranks are computed with the same rounding.
    for (std::int64_t i = 0; i < npix; ++i)
        ASSERT_EQ(ranked->ptr()[i], static_cast<float>(static_cast<double>(i) / 47.0)) << i;
}

TEST(Ranked, IsANewMapOfRanksFromZeroToOne) {
    auto map = permutedMap(4, 21);  // 192 pixels, pixel q holds its own rank
    // Not indexed yet: ranked() sorts first.
    const auto ranked = map->ranked();
    ASSERT_NE(ranked, nullptr);
    EXPECT_NE(map->idx(), nullptr);
    EXPECT_EQ(ranked->nside(), 4);
    EXPECT_EQ(ranked->min(), 0.0);
    EXPECT_EQ(ranked->max(), 1.0);
    EXPECT_NE(ranked->id(), map->id());
    EXPECT_EQ(ranked->cdf(), nullptr);
    EXPECT_EQ(ranked->idx(), nullptr);
    for (std::int64_t q = 0; q < 192; ++q)
        ASSERT_EQ(ranked->ptr()[q], static_cast<float>(static_cast<double>(map->ptr()[q]) / 191.0)) << q;
    const auto [lo, hi] = std::minmax_element(ranked->ptr(), ranked->ptr() + 192);
    EXPECT_EQ(*lo, 0.0f);
    EXPECT_EQ(*hi, 1.0f);
    EXPECT_NE(map->ranked(), ranked);  // each call makes a new map

    // The index given back: no index, the samples kept, and a later ranked() sorts anew.
    const SamplesRef samples = map->cdf();
    map->releaseIndex();
    EXPECT_EQ(map->idx(), nullptr);
    EXPECT_EQ(map->cdf(), samples);
    const auto again = map->ranked();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(std::equal(again->ptr(), again->ptr() + 192, ranked->ptr()));
}

TEST(Index, MapsBeyondThirtyTwoBitPixelNumbersAreLeftUnanalysed) {
    // nside 13378: npix = 2147650608 > 2^31 - 1. The values are never read, so the
    // map is made without a block.
    CpuMap map(13378, FloatBlock{}, 0, 0);
    // index() must turn back on the pixel count alone, before it touches the values: the block is
    // empty, so reading one would go through a null pointer.
    map.index();
    EXPECT_EQ(map.idx(), nullptr);
    EXPECT_EQ(map.cdf(), nullptr);
    EXPECT_EQ(map.ranked(), nullptr);
}

}  // namespace
}  // namespace orbelle::data
