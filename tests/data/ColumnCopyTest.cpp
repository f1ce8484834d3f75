// The column conversions: each copy member against a plain one-pass reference that
// reorders through chealpix's nest2ring.
#include "data/ColumnCopy.h"

#include <chealpix.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace orbelle::data {
namespace {

std::int64_t chealpixRing(std::int64_t nside, std::int64_t pixel) {
    // chealpix works in long and returns the number through a pointer. The -1 is no valid pixel,
    // so a call that wrote nothing would not pass for pixel 0.
    long ring = -1;
    nest2ring(static_cast<long>(nside), static_cast<long>(pixel), &ring);
    return ring;
}

// The one-pass reference: value v at NESTED pixel i, limits replaced only when
// strictly beyond, starting from the largest finite float.
// `rings` holds chealpix's RING number of every NESTED pixel.
std::vector<std::int64_t> chealpixRings(std::int64_t nside) {
    // A map has 12 * nside * nside pixels, for example 48 at nside 2. The table is built once per
    // nside and shared by the members tested there.
    std::vector<std::int64_t> rings(static_cast<std::size_t>(12 * nside * nside));
    for (std::size_t i = 0; i < rings.size(); ++i) rings[i] = chealpixRing(nside, static_cast<std::int64_t>(i));
    return rings;
}

// Gathers instead of scattering: destination pixel i takes source element rings[i] for RING input,
// or element i for NESTED input. The size comes from rings, so that table is needed even when ring
// is false.
template <typename Src>
MinMax reference(const std::vector<Src>& src, std::vector<float>& dst, const std::vector<std::int64_t>& rings,
                 bool ring, bool negate) {
    const auto npix = static_cast<std::int64_t>(rings.size());
    dst.assign(static_cast<std::size_t>(npix), 0.0f);
    // A NaN fails both comparisons below and leaves the limits alone. A column of nothing but NaN
    // therefore returns the starting values, with lo above hi.
    float lo = std::numeric_limits<float>::max();
    float hi = -std::numeric_limits<float>::max();
    for (std::int64_t i = 0; i < npix; ++i) {
        // Rounding to float comes before the negation and the comparisons, so the limits describe
        // the stored floats, not the source doubles.
        float v = static_cast<float>(src[static_cast<std::size_t>(ring ? rings[static_cast<std::size_t>(i)] : i)]);
        if (negate) v = -v;
        dst[static_cast<std::size_t>(i)] = v;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    return {lo, hi};
}

// Comparing bytes lets a NaN match itself and tells -0 from +0, neither of which operator== on
// floats would do.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

template <typename Src>
std::vector<Src> randomValues(std::int64_t n, unsigned seed) {
    // Values spread over several binades, from a cheap generator (splitmix64).
    std::uint64_t state = seed;
    std::vector<Src> values(static_cast<std::size_t>(n));
    for (auto& v : values) {
        // Unsigned arithmetic wraps, so the sequence is fixed by the seed and a failure can be
        // reproduced.
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        // The top 53 bits scaled by 2^-53 give a number in [0, 1); subtracting 0.5 and scaling
        // puts the value in [-0.0005, 0.0005), so both signs occur.
        v = static_cast<Src>((static_cast<double>(z >> 11) * 0x1.0p-53 - 0.5) * 1e-3);
    }
    // NaN, infinities, the bad-data value and both zeros are ordinary inputs.
    values[3] = std::numeric_limits<Src>::quiet_NaN();
    // The fixed indices need at least 12 values, which nside 1 just supplies. There the last
    // element is index 11, so the closing NaN replaces the -0.0 written before it.
    values[5] = -std::numeric_limits<Src>::infinity();
    values[7] = static_cast<Src>(-1.6375e30);
    values[11] = static_cast<Src>(-0.0);
    values[values.size() - 1] = std::numeric_limits<Src>::quiet_NaN();
    return values;
}

// Pairs a copy function with the two flags that make the reference do the same conversion. The
// flags must agree with the function, or the comparison fails for the wrong reason.
template <typename Src>
struct Member {
    const char* name;
    // The last argument is nside, not the number of pixels.
    MinMax (*copy)(const Src*, float*, std::int64_t);
    bool ring, negate;
};

constexpr Member<float> floatMembers[] = {
    {"copyRingFloat", copyRingFloat, true, false},
    {"copyRingFloatNegated", copyRingFloatNegated, true, true},
    {"copyNestedFloat", copyNestedFloat, false, false},
    {"copyNestedFloatNegated", copyNestedFloatNegated, false, true},
};
constexpr Member<double> doubleMembers[] = {
    {"copyRingDouble", copyRingDouble, true, false},
    {"copyRingDoubleNegated", copyRingDoubleNegated, true, true},
    {"copyNestedDouble", copyNestedDouble, false, false},
    {"copyNestedDoubleNegated", copyNestedDoubleNegated, false, true},
};

// nside 1 makes every pixel its own block; 512 spreads the work over many blocks.
constexpr std::int64_t copyNsides[] = {1, 2, 16, 512};

// Every member against the reference, at every nside, on values from `values`.
template <typename Src, std::size_t N>
void expectMembersMatchTheReference(const Member<Src> (&members)[N],
                                    const std::function<std::vector<Src>(std::int64_t npix)>& values) {
    // The RING table and source are made once per nside, and each member then reads the same
    // unmodified input.
    for (std::int64_t nside : copyNsides) {
        const std::vector<Src> src = values(12 * nside * nside);
        const std::vector<std::int64_t> rings = chealpixRings(nside);
        for (const Member<Src>& member : members) {
            SCOPED_TRACE(testing::Message() << member.name << " nside " << nside);
            std::vector<float> expected;
            const MinMax want = reference(src, expected, rings, member.ring, member.negate);
            // No generated value comes near 42, so a pixel the member skipped shows up as a
            // mismatch.
            std::vector<float> dst(src.size(), 42.0f);
            const MinMax got = member.copy(src.data(), dst.data(), nside);
            EXPECT_TRUE(sameBits(dst, expected));
            // These compare by value, so the sign of a zero limit is not checked here; the limits
            // test looks at sign bits itself.
            EXPECT_EQ(got.min, want.min);
            EXPECT_EQ(got.max, want.max);
        }
    }
}

TEST(ColumnCopy, FloatMembersMatchTheOnePassReference) {
    expectMembersMatchTheReference<float>(floatMembers, [](std::int64_t npix) { return randomValues<float>(npix, 7); });
}

TEST(ColumnCopy, DoubleMembersRoundThenNegate) {
    expectMembersMatchTheReference<double>(doubleMembers, [](std::int64_t npix) {
        std::vector<double> src = randomValues<double>(npix, 11);
        // Halfway between two floats and beyond the float range.
        src[1] = 1.0 + std::ldexp(1.0, -24);
        src[2] = 1e300;
        return src;
    });
}

TEST(ColumnCopy, NestedFloatsConvertInPlace) {
    const std::vector<float> src = randomValues<float>(12 * 16 * 16, 3);
    for (bool negate : {false, true}) {
        std::vector<float> expected;
        const MinMax want = reference(src, expected, chealpixRings(16), false, negate);
        // One buffer serves as source and destination. This suits NESTED input, where pixel i
        // depends on element i alone; a reordering copy could overwrite elements it has yet to
        // read.
        std::vector<float> block = src;
        const MinMax got = negate ? copyNestedFloatNegated(block.data(), block.data(), 16)
                                  : copyNestedFloat(block.data(), block.data(), 16);
        EXPECT_TRUE(sameBits(block, expected));
        EXPECT_EQ(got.min, want.min);
        EXPECT_EQ(got.max, want.max);
    }
}

TEST(ColumnCopy, LimitsIgnoreNaNAndKeepTheEarlierOfEqualValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> values;  // NESTED, nside 1
        double min, max;
        // The sign bits are expected separately because 0.0 == -0.0 holds, so comparing limits
        // alone could not show which zero was kept.
        bool minNegative, maxNegative;  // sign bits of the limits
    };
    std::vector<float> allNan(12, nan);
    std::vector<float> plusFirst(12, 1.0f), minusFirst(12, -1.0f), infinities(12, inf);
    // With 1 everywhere else, the +0 at pixel 2 becomes the minimum. The -0 at pixel 9 is not
    // strictly smaller, so the sign bit must stay clear.
    plusFirst[2] = 0.0f, plusFirst[9] = -0.0f;
    // The mirror case for the maximum: -0 at pixel 2 beats -1, and the later +0 is not strictly
    // larger, so the sign bit stays set.
    minusFirst[2] = -0.0f, minusFirst[9] = 0.0f;
    infinities[4] = -inf;
    // The all-NaN row expects the largest finite float as minimum and its negative as maximum,
    // written as doubles. The infinities row shows that infinite values do count as limits.
    const Case cases[] = {
        {"all NaN", allNan, 3.4028234663852886e38, -3.4028234663852886e38, false, true},
        // +0 and -0 compare equal: the earlier one is the minimum (resp. maximum).
        {"+0 before -0", plusFirst, 0.0, 1.0, false, false},
        {"-0 before +0", minusFirst, -1.0, 0.0, true, true},
        {"infinities", infinities, -HUGE_VAL, HUGE_VAL, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> dst(12);
        const MinMax got = copyNestedFloat(c.values.data(), dst.data(), 1);
        EXPECT_EQ(got.min, c.min);
        EXPECT_EQ(got.max, c.max);
        EXPECT_EQ(std::signbit(got.min), c.minNegative);
        EXPECT_EQ(std::signbit(got.max), c.maxNegative);
    }
}

}  // namespace
}  // namespace orbelle::data
