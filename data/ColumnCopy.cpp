// Column -> map conversion: reorder, round, negate and take the range in one pass.
// The NESTED -> RING numbering is chealpix's.
#include "data/ColumnCopy.h"

#include <chealpix.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace orbelle::data {

namespace {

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
    // Both are powers of four, so the blocks tile the map exactly.
    const std::int64_t block = std::min<std::int64_t>(npface, std::int64_t{1} << 16);
    const std::int64_t blocks = npix / block;

    std::vector<Limits> limits(static_cast<std::size_t>(blocks));
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, blocks), [&](const auto& range) {
        for (std::int64_t b = range.begin(); b < range.end(); ++b) {
            Limits l;
            const std::int64_t begin = b * block;
            const std::int64_t end = begin + block;
            if constexpr (ring) {
                for (std::int64_t i = begin; i < end; ++i) {
                    // 64-bit arithmetic: chealpix's 32-bit nest2ring stops at nside 8192.
                    std::int64_t r = 0;
                    nest2ring64(nside, i, &r);
                    const float v = convert<Src, negate>(src[r]);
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
