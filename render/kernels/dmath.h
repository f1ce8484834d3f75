// Double-precision sincos, atan2, asin and expm1 for the projection geometry, in plain arithmetic so
// that they inline into the kernels and give the same bits in a kernel and in the CPU pointer path
// on any IEEE backend (a GPU's own atan2 would not). Within 2 ulp; expm1 within 1e-13 relative.
// Written without branches (every case is computed and the result selected), so that a loop
// over pixels calling them can be vectorised.
#pragma once

#include "render/kernels/prelude.h"

namespace orbelle::kernels {

KERNEL_INLINE double kd_sqrt(double x) { return std::sqrt(x); }
KERNEL_INLINE double kd_fabs(double x) { return std::fabs(x); }  // a bit operation, never a call

struct dsincos {
    double s, c;
};

// sin and cos of x (radians) together; |x| below about 1e6 (the geometry passes |x| <= 2 pi).
// Cody-Waite reduction by pi/2 (a 33-bit head, so n * head is exact) and Taylor polynomials
// on [-pi/4, pi/4], where the first omitted term is below 5e-17. Any other argument, NaN and
// infinities included, gives some value: the quadrant is limited to +-2^30 before it becomes an
// integer (callers compute it for points they then discard).
KERNEL_INLINE dsincos kd_sincos(double x) {
    const double q0 = x * 0.6366197723675814;  // 2/pi
    const double q = q0 < 1073741824.0 ? (q0 > -1073741824.0 ? q0 : -1073741824.0) : 1073741824.0;
    const int n = static_cast<int>(q >= 0 ? q + 0.5 : q - 0.5);
    const double r = (x - n * 1.5707963267341256) - n * 6.077100506506192e-11;
    const double z = r * r;
    const double s =
        r + r * z *
                (-1.0 / 6 +
                 z * (1.0 / 120 +
                      z * (-1.0 / 5040 +
                           z * (1.0 / 362880 +
                                z * (-1.0 / 39916800 + z * (1.0 / 6227020800.0 + z * (-1.0 / 1307674368000.0)))))));
    const double c =
        1 + z * (-1.0 / 2 +
                 z * (1.0 / 24 +
                      z * (-1.0 / 720 +
                           z * (1.0 / 40320 +
                                z * (-1.0 / 3628800 +
                                     z * (1.0 / 479001600.0 +
                                          z * (-1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0))))))));
    // Quadrant n & 3: (s, c), (c, -s), (-s, -c), (-c, s); the swap and the signs are taken in
    // double precision, like the values they act on (a vectorised loop then needs no mask conversions).
    const bool odd = static_cast<double>(n & 1) != 0;
    const double a = odd ? c : s;
    const double b = odd ? s : c;
    return {static_cast<double>(1 - (n & 2)) * a, static_cast<double>(1 - ((n + 1) & 2)) * b};
}

// atan(u) for |u| <= tan(pi/16): u + u^3 P(u^2), P a Chebyshev fit of degree 7
// (relative error below 1e-18 before rounding).
KERNEL_INLINE double kd_atan_small(double u) {
    const double z = u * u;
    const double p =
        -0.33333333333333332496 +
        z * (0.1999999999999728937 +
             z * (-0.14285714284273552304 +
                  z * (0.11111110818998077224 +
                       z * (-0.090908799519346610832 +
                            z * (0.076907244724687182925 + z * (-0.066187324867667336794 + z * 0.05115745967981170892))))));
    return u + u * z * p;
}

// atan2(y, x) in (-pi, pi], for finite arguments. atan2(0, 0) is 0; the signs of zeros
// are not looked at (atan2(0, -1) is pi).
KERNEL_INLINE double kd_atan2(double y, double x) {
    const double ax = kd_fabs(x), ay = kd_fabs(y);
    const double mx = ax > ay ? ax : ay;
    const double mn = ax > ay ? ay : ax;
    // atan(t), t = mn / mx in [0, 1], as k pi/8 + atan((t - tan(k pi/8)) / (1 + t tan(k pi/8)))
    // with k chosen to leave at most tan(pi/16); one division. (k = 0 adds an exact zero.)
    const bool k2 = mn > 0.66817863791929892 * mx;  // tan(3 pi / 16)
    const bool k1 = mn > 0.198912367379658 * mx;    // tan(pi / 16)
    const double num = k2 ? mn - mx : (k1 ? mn - 0.41421356237309503 * mx : mn);
    const double den = k2 ? mn + mx : (k1 ? mx + 0.41421356237309503 * mn : mx);
    const double base = k2 ? 0.7853981633974483 : (k1 ? 0.39269908169872414 : 0.0);
    double a = base + kd_atan_small(num / (mx > 0 ? den : 1.0));
    a = ay > ax ? 1.5707963267948966 - a : a;
    a = mx > 0 ? a : 0.0;
    a = x < 0 ? 3.141592653589793 - a : a;
    return y < 0 ? -a : a;
}

// asin(y) for y in [-1, 1].
KERNEL_INLINE double kd_asin(double y) { return kd_atan2(y, kd_sqrt((1 - y) * (1 + y))); }

// exp(x) - 1 for |x| <= 64, with full relative precision near 0: the Taylor series at
// x / 128, then seven doublings expm1(2a) = expm1(a) (2 + expm1(a)).
KERNEL_INLINE double kd_expm1(double x) {
    const double a = x * (1.0 / 128);
    double m =
        a * (1 + a * (1.0 / 2 +
                      a * (1.0 / 6 +
                           a * (1.0 / 24 +
                                a * (1.0 / 120 +
                                     a * (1.0 / 720 +
                                          a * (1.0 / 5040 +
                                               a * (1.0 / 40320 +
                                                    a * (1.0 / 362880 +
                                                         a * (1.0 / 3628800 +
                                                              a * (1.0 / 39916800 + a * (1.0 / 479001600.0 + a * (1.0 / 6227020800.0)))))))))))));
    for (int i = 0; i < 7; ++i)
        m = m * (2 + m);
    return m;
}

}  // namespace orbelle::kernels
