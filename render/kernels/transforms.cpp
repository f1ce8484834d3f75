// The data transforms: one thread per map value, output[i] = f(source[i]).
// Buffers: 0 source values, 1 output values, 2 parameters (mu, s) with s = e^sigma.
#include "render/kernels/erfinv.h"
#include "render/kernels/prelude.h"

namespace orbelle::kernels {

namespace {

struct TransformParams {
    float mu, s;
};
static_assert(sizeof(TransformParams) == 8);

// The smallest normal float: the floor of ln's argument, so ln never gives -inf.
constexpr float kSmallestNormal = 1.1754943508222875e-38f;

// The values this thread may touch: positions past either buffer are left alone.
inline bool inside(const gpu::PassArguments& args, uint3 gid) {
    return gid.y == 0 && gid.z == 0 && gid.x < BUFFER_LENGTH(0) / 4 && gid.x < BUFFER_LENGTH(1) / 4 &&
           BUFFER_LENGTH(2) >= sizeof(TransformParams);
}

inline float log_value(float x, float mu) {
    const float d = x - mu;
    return k_isnan(d) ? d : k_log(k_fmax(d, kSmallestNormal));
}

// asinh(d / s) with d = x - mu. Where d / s overflows a float while d does not,
// asinh(d / s) = ln(2 |d|) - ln(s) to float precision, a finite value.
inline float asinh_value(float x, TransformParams p) {
    const float d = x - p.mu;
    const float y = d / p.s;
    if (k_isfinite(y) || !k_isfinite(d))
        return k_asinh(y);
    const float r = k_log(k_fabs(d)) + 0.693147181f - k_log(p.s);
    return d < 0.0f ? -r : r;
}

// Giles's erfinv in single precision, written in terms of w = (1 - x)(1 + x) so that
// callers can form w without the cancellation of 1 - x near x = +-1. x only gives the
// sign and the final factor.
inline float erfinv_w(float x, float w) {
    const float central[ORBELLE_ERFINV_TERMS] = {ORBELLE_ERFINV_CENTRAL(ORBELLE_FLOAT_LITERAL)};
    const float tail[ORBELLE_ERFINV_TERMS] = {ORBELLE_ERFINV_TAIL(ORBELLE_FLOAT_LITERAL)};
    const float a = -k_log(w);
    const bool inner = a < 5.0f;
    const float t = inner ? a - 2.5f : k_sqrt(a) - 3.0f;
    float p = inner ? central[0] : tail[0];
    for (int k = 1; k < ORBELLE_ERFINV_TERMS; ++k)
        p = (inner ? central[k] : tail[k]) + p * t;
    return p * x;
}

}  // namespace

ORBELLE_KERNEL(log_transform) {
    if (!inside(args, gid))
        return;
    const TransformParams p = *CONSTANT(TransformParams, 2);
    DEVICE(float, 1)[gid.x] = log_value(DEVICE(const float, 0)[gid.x], p.mu);
}

ORBELLE_KERNEL(asinh_transform) {
    if (!inside(args, gid))
        return;
    const TransformParams p = *CONSTANT(TransformParams, 2);
    DEVICE(float, 1)[gid.x] = asinh_value(DEVICE(const float, 0)[gid.x], p);
}

ORBELLE_KERNEL(atan_transform) {
    if (!inside(args, gid))
        return;
    const TransformParams p = *CONSTANT(TransformParams, 2);
    DEVICE(float, 1)[gid.x] = k_atan((DEVICE(const float, 0)[gid.x] - p.mu) / p.s);
}

ORBELLE_KERNEL(tanh_transform) {
    if (!inside(args, gid))
        return;
    const TransformParams p = *CONSTANT(TransformParams, 2);
    DEVICE(float, 1)[gid.x] = k_tanh((DEVICE(const float, 0)[gid.x] - p.mu) / p.s);
}

// Normalization to a Gaussian of a ranked map (values i / (n - 1), n = npix): the
// standard normal quantile sqrt(2) erfinv(2u - 1) of each value u. The parameters
// are always (0, 1) and are not read.
// The ranks 0 and n - 1 (u = 0 and 1) have no finite quantile; they, and anything
// beyond, are clamped to the quantiles of 1 / (n - 1) and (n - 2) / (n - 1), the
// range the transformer reports, so the lowest rank shows as the map's minimum
// and the highest as its maximum. NaN stays NaN.
ORBELLE_KERNEL(norm_transform) {
    if (!inside(args, gid))
        return;
    const float u = DEVICE(const float, 0)[gid.x];
    if (k_isnan(u)) {
        DEVICE(float, 1)[gid.x] = u;
        return;
    }
    const float n = static_cast<float>(BUFFER_LENGTH(0) / 4);
    const float lo = 1.0f / (n - 1.0f);
    const float c = k_clamp(u, 0.0f, 1.0f);
    // (1 - x)(1 + x) with x = 2u - 1 is 4 u (1 - u), and 1 - u is exact for u >= 1/2.
    // Clamping u to [lo, 1 - lo] is flooring w at its value there: done on w, because
    // near 1 a float u cannot come close enough to 1 - lo (above 2^24 values, the top
    // ranks all round to 1).
    const float w = k_fmax(4.0f * c * (1.0f - c), 4.0f * lo * (1.0f - lo));
    const float x = k_clamp(2.0f * c - 1.0f, 2.0f * lo - 1.0f, 1.0f - 2.0f * lo);
    DEVICE(float, 1)[gid.x] = 1.41421356f * erfinv_w(x, w);
}

}  // namespace orbelle::kernels
