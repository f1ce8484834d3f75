// Column -> map conversion: reorder, round, negate and take the range in one pass.
// The NESTED -> RING numbering goes through the (x, y, face) pivot with a per-ring
// table, exact for power-of-two nside; tests hold it against chealpix nest2ring.
#include "data/ColumnCopy.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

namespace orbelle::data {

namespace {

// Ring number (counted from the north, 1-based) of the southernmost pixel of each
// base face, in units of nside; and the longitude index of its centre.
constexpr std::int64_t jrll[12] = {2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
constexpr std::int64_t jpll[12] = {1, 3, 5, 7, 0, 2, 4, 6, 1, 3, 5, 7};

// The even bits of v, packed: the x (or, shifted by one, the y) of a face pixel.
inline std::int64_t compressBits(std::uint64_t v) {
    v &= 0x5555555555555555ull;
    v = (v | (v >> 1)) & 0x3333333333333333ull;
    v = (v | (v >> 2)) & 0x0f0f0f0f0f0f0f0full;
    v = (v | (v >> 4)) & 0x00ff00ff00ff00ffull;
    v = (v | (v >> 8)) & 0x0000ffff0000ffffull;
    v = (v | (v >> 16)) & 0x00000000ffffffffull;
    return static_cast<std::int64_t>(v);
}

// One iso-latitude ring: the RING number of its first pixel, a quarter of its
// length, and whether its pixels start half a pixel east of longitude 0 (kshift 0).
struct Ring {
    std::int64_t start;
    std::int64_t quarter;
    std::int64_t kshift;
};

Ring ringOf(std::int64_t nside, std::int64_t jr) {
    const std::int64_t nl4 = 4 * nside;
    const std::int64_t npix = 12 * nside * nside;
    const std::int64_t ncap = 2 * nside * (nside - 1);
    if (jr < nside) return {2 * jr * (jr - 1), jr, 0};
    if (jr > 3 * nside) {
        const std::int64_t nr = nl4 - jr;
        return {npix - 2 * (nr + 1) * nr, nr, 0};
    }
    return {ncap + (jr - nside) * nl4, nside, (jr - nside) & 1};
}

// RING number of face pixel (ix, iy) of `face`, given its ring.
inline std::int64_t ringPixel(std::int64_t nside, const Ring& ring, int face, std::int64_t ix,
                              std::int64_t iy) {
    const std::int64_t nl4 = 4 * nside;
    // The numerator is even for every pixel, so the division is exact.
    std::int64_t jp = (jpll[face] * ring.quarter + ix - iy + 1 + ring.kshift) / 2;
    if (jp > nl4)
        jp -= nl4;
    else if (jp < 1)
        jp += nl4;
    return ring.start + jp - 1;
}

// Lowest and highest of a run of values, with the reader's comparison: a value
// replaces the current limit only when strictly beyond it, so NaN never does.
struct Limits {
    float min = std::numeric_limits<float>::max();
    float max = -std::numeric_limits<float>::max();
};

template <typename Src, bool negate>
inline float convert(Src value) {
    const float v = static_cast<float>(value);
    return negate ? -v : v;
}

template <typename Src, bool ring, bool negate>
MinMax copyColumn(const Src* src, float* dst, std::int64_t nside) {
    const std::int64_t npface = nside * nside;
    const std::int64_t npix = 12 * npface;
    const int faceShift = 2 * std::countr_zero(static_cast<std::uint64_t>(nside));
    // Blocks never straddle two faces: both sizes are powers of four.
    const std::int64_t block = std::min<std::int64_t>(npface, std::int64_t{1} << 16);
    const std::int64_t blocks = npix / block;

    std::vector<Ring> rings;
    if constexpr (ring) {
        rings.resize(static_cast<std::size_t>(4 * nside));
        for (std::int64_t jr = 1; jr < 4 * nside; ++jr) rings[jr] = ringOf(nside, jr);
    }

    std::vector<Limits> limits(static_cast<std::size_t>(blocks));
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, blocks), [&](const auto& range) {
        for (std::int64_t b = range.begin(); b < range.end(); ++b) {
            Limits l;
            const std::int64_t begin = b * block;
            const std::int64_t end = begin + block;
            if constexpr (ring) {
                const int face = static_cast<int>(begin >> faceShift);
                const std::int64_t faceStart = std::int64_t{face} << faceShift;
                const std::int64_t jrBase = jrll[face] * nside - 1;
                for (std::int64_t i = begin; i < end; ++i) {
                    const auto p = static_cast<std::uint64_t>(i - faceStart);
                    const std::int64_t ix = compressBits(p);
                    const std::int64_t iy = compressBits(p >> 1);
                    const Ring& r = rings[static_cast<std::size_t>(jrBase - ix - iy)];
                    const float v = convert<Src, negate>(src[ringPixel(nside, r, face, ix, iy)]);
                    dst[i] = v;
                    l.min = v < l.min ? v : l.min;
                    l.max = v > l.max ? v : l.max;
                }
            } else {
                for (std::int64_t i = begin; i < end; ++i) {
                    const float v = convert<Src, negate>(src[i]);
                    dst[i] = v;
                    l.min = v < l.min ? v : l.min;
                    l.max = v > l.max ? v : l.max;
                }
            }
            limits[static_cast<std::size_t>(b)] = l;
        }
    });

    // Combined in pixel order with the same strict comparisons, so the result is
    // the one a single pass would give (signed zeros included).
    Limits all;
    for (const Limits& l : limits) {
        if (l.min < all.min) all.min = l.min;
        if (l.max > all.max) all.max = l.max;
    }
    return {double(all.min), double(all.max)};
}

}  // namespace

std::int64_t nestToRing(std::int64_t nside, std::int64_t pixel) {
    const int faceShift = 2 * std::countr_zero(static_cast<std::uint64_t>(nside));
    const int face = static_cast<int>(pixel >> faceShift);
    const auto p = static_cast<std::uint64_t>(pixel - (std::int64_t{face} << faceShift));
    const std::int64_t ix = compressBits(p);
    const std::int64_t iy = compressBits(p >> 1);
    const Ring r = ringOf(nside, jrll[face] * nside - ix - iy - 1);
    return ringPixel(nside, r, face, ix, iy);
}

MinMax copyRingFloat(const float* src, float* dst, std::int64_t nside) {
    return copyColumn<float, true, false>(src, dst, nside);
}
MinMax copyRingFloatNegated(const float* src, float* dst, std::int64_t nside) {
    return copyColumn<float, true, true>(src, dst, nside);
}
MinMax copyNestedFloat(const float* src, float* dst, std::int64_t nside) {
    return copyColumn<float, false, false>(src, dst, nside);
}
MinMax copyNestedFloatNegated(const float* src, float* dst, std::int64_t nside) {
    return copyColumn<float, false, true>(src, dst, nside);
}
MinMax copyRingDouble(const double* src, float* dst, std::int64_t nside) {
    return copyColumn<double, true, false>(src, dst, nside);
}
MinMax copyRingDoubleNegated(const double* src, float* dst, std::int64_t nside) {
    return copyColumn<double, true, true>(src, dst, nside);
}
MinMax copyNestedDouble(const double* src, float* dst, std::int64_t nside) {
    return copyColumn<double, false, false>(src, dst, nside);
}
MinMax copyNestedDoubleNegated(const double* src, float* dst, std::int64_t nside) {
    return copyColumn<double, false, true>(src, dst, nside);
}

}  // namespace orbelle::data
