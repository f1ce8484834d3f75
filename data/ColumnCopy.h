// The conversions of a column's values into a map's 32-bit floats in NESTED order:
// one member per source type, source ordering and negation, each returning the
// range of the values written.
#pragma once

#include <cstdint>

namespace orbelle::data {

// The lowest and highest value written, NaN ignored. A block of NaN only gives
// min 3.4028234663852886e38 and max -3.4028234663852886e38.
struct MinMax {
    double min;
    double max;
};

// Every member writes all npix = 12 nside^2 NESTED pixels of `dst` and requires
// nside to be a power of two. The RING members read src[r(i)], r(i) being chealpix's
// nest2ring of NESTED pixel i; the NESTED members read src[i] and may be given
// dst == src for 32-bit sources (conversion in place). Negation is applied after rounding to 32 bits.
// The work is split over threads; the result is the same as one pass in pixel order.
MinMax copyRingFloat(const float* src, float* dst, std::int64_t nside);
MinMax copyRingFloatNegated(const float* src, float* dst, std::int64_t nside);
MinMax copyNestedFloat(const float* src, float* dst, std::int64_t nside);
MinMax copyNestedFloatNegated(const float* src, float* dst, std::int64_t nside);
MinMax copyRingDouble(const double* src, float* dst, std::int64_t nside);
MinMax copyRingDoubleNegated(const double* src, float* dst, std::int64_t nside);
MinMax copyNestedDouble(const double* src, float* dst, std::int64_t nside);
MinMax copyNestedDoubleNegated(const double* src, float* dst, std::int64_t nside);

}  // namespace orbelle::data
