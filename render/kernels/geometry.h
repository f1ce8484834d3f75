// The formulas of the map view's geometry, shared by the projection kernels and the CPU
// pointer path (render/ProjectionGeometry.h), so that the picture and the cursor read-out
// evaluate the same target pixel -> plane point -> view vector -> sky vector chain bit for bit.
#pragma once

#include "render/kernels/dmath.h"
#include "render/kernels/prelude.h"

namespace orbelle::kernels {

// Buffer 0 of a projection pass: target pixel (px, py) -> plane point
// (x, y) = columns[0] px + columns[1] py + columns[2].
struct ViewTransform {
    float2 columns[3];
};
static_assert(sizeof(ViewTransform) == 24, "view transform: three float2 columns");

// Buffer 1: the rotation that takes view vectors to sky vectors, three columns padded to 16 bytes.
struct Rotation {
    packed_float3x columns[3];
};
static_assert(sizeof(Rotation) == 48, "rotation: three float3 columns of 16 bytes");

// Buffer 2 is the background colour (float4 RGBA); buffer 3 the light, a unit sky vector in
// x, y, z and the amount 0...1 in w, all zero for no light.
static_assert(sizeof(float4) == 16, "colours and the light are four floats");

// The projections in the order of data::Projection.
enum ProjectionKind {
    PROJECTION_MOLLWEIDE = 0,
    PROJECTION_HAMMER = 1,
    PROJECTION_LAMBERT = 2,
    PROJECTION_ISOMETRIC = 3,
    PROJECTION_GNOMONIC = 4,
    PROJECTION_MERCATOR = 5,
    PROJECTION_CYLINDRICAL = 6,
    PROJECTION_WERNER = 7
};

// Plane point of a target pixel, in single precision.
inline float2 apply_view_transform(const ViewTransform* t, float px, float py) {
    return make_float2(t->columns[0].x * px + t->columns[1].x * py + t->columns[2].x,
                       t->columns[0].y * px + t->columns[1].y * py + t->columns[2].y);
}

// rotation * v, column by column, in single precision.
inline float3 rotate(const Rotation* r, float3 v) {
    const packed_float3x& a = r->columns[0];
    const packed_float3x& b = r->columns[1];
    const packed_float3x& c = r->columns[2];
    return make_float3(a.x * v.x + b.x * v.y + c.x * v.z, a.y * v.x + b.y * v.y + c.y * v.z,
                       a.z * v.x + b.z * v.y + c.z * v.z);
}

// The inverses below return this zero vector for a plane point outside the figure.
inline float3 off_map() { return make_float3(0, 0, 0); }
inline bool is_off_map(float3 v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// ---- Inverse projections: plane point (double) -> unit view vector, or off_map().
// Bounds are inclusive; a NaN coordinate is off the map. Where a rule would evaluate
// cos(acos z), sin(acos z) or cos(2 atan t), the identity is used instead of the functions.

inline float3 view_vector(double sinTheta, double cosTheta, dsincos lambda) {
    return make_float3(static_cast<float>(sinTheta * lambda.c), static_cast<float>(sinTheta * lambda.s),
                       static_cast<float>(cosTheta));
}

inline double clamp_unit(double z) { return z < -1 ? -1 : (z > 1 ? 1 : z); }

inline float3 inverse_mollweide(double x, double y) {
    if (!(y >= -1 && y <= 1))
        return off_map();
    const double cosT = kd_sqrt((1 - y) * (1 + y));  // cos(asin y)
    double lambda = 0;
    if (cosT > 0) {
        lambda = x * 1.5707963267948966 / cosT;
        if (!(lambda >= -3.141592653589793 && lambda <= 3.141592653589793))
            return off_map();
    } else if (x != 0) {
        return off_map();  // the figure ends in a point at y = +-1
    }
    const double t = kd_asin(y);
    const double z = clamp_unit((2 * t + 2 * y * cosT) / 3.141592653589793);  // sin 2t = 2 y cos t
    return view_vector(kd_sqrt((1 - z) * (1 + z)), z, kd_sincos(lambda));
}

inline float3 inverse_hammer(double x, double y) {
    const double q = x * x / 4 + y * y;
    if (!(q <= 2))
        return off_map();
    const double z = kd_sqrt(1 - q / 4);
    // lambda = 2 atan(a / b) with b = 2 (2 z^2 - 1) = 2 - q >= 0 on the map.
    const double a = z * x;
    const double b = 2 - q;
    const double r2 = a * a + b * b;
    dsincos lambda = {0, 1};
    if (r2 > 0)
        lambda = {2 * a * b / r2, (b * b - a * a) / r2};
    const double cz = clamp_unit(z * y);
    return view_vector(kd_sqrt((1 - cz) * (1 + cz)), cz, lambda);
}

inline float3 inverse_lambert(double x, double y) {
    const double k = 1 - (x * x + y * y) / 4;
    if (!(k >= 0))
        return off_map();
    const double r = kd_sqrt(k);
    return make_float3(static_cast<float>(2 * k - 1), static_cast<float>(x * r), static_cast<float>(y * r));
}

inline float3 inverse_isometric(double x, double y) {
    const double d = 1 - (x * x + y * y);
    if (!(d >= 0))
        return off_map();
    return make_float3(static_cast<float>(kd_sqrt(d)), static_cast<float>(x), static_cast<float>(y));
}

// (1, x, y) normalised in single precision, scaled first by its largest component so that
// no square overflows. Never off the map for finite points.
inline float3 inverse_gnomonic(double x, double y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (!k_isfinite(fx) || !k_isfinite(fy))
        return off_map();
    const float m = k_fmax(1.0f, k_fmax(k_fabs(fx), k_fabs(fy)));
    const float a = 1.0f / m, b = fx / m, c = fy / m;
    const float n = k_sqrt(a * a + b * b + c * c);
    return make_float3(a / n, b / n, c / n);
}

inline float3 inverse_mercator(double x, double y) {
    if (!(x >= -3.141592653589793 && x <= 3.141592653589793) || y != y)
        return off_map();
    // theta = pi/2 - atan(sinh y): cos theta = tanh y, sin theta = 1 / cosh y. Beyond |y| = 40
    // the direction is the pole to within 1e-17 radians.
    const double ay = kd_fabs(y) < 40 ? kd_fabs(y) : 40;
    const double m = kd_expm1(ay);
    const double sh = 0.5 * (m + m / (m + 1));
    const double ch = kd_sqrt(1 + sh * sh);
    return view_vector(1 / ch, (y < 0 ? -sh : sh) / ch, kd_sincos(x));
}

inline float3 inverse_cylindrical(double x, double y) {
    if (!(x >= -3.141592653589793 && x <= 3.141592653589793))
        return off_map();
    const double theta = 1.5707963267948966 - y;
    if (!(theta >= 0 && theta <= 3.141592653589793))
        return off_map();
    const dsincos t = kd_sincos(theta);
    return view_vector(t.s, t.c, kd_sincos(x));
}

// The upper pole sits at (0, 1.111983413); at the pole itself the longitude is taken as 0.
inline float3 inverse_werner(double x, double y) {
    const double yp = y - 1.111983413;
    const double rho = kd_sqrt(x * x + yp * yp);
    if (!(rho <= 3.141592653589793))
        return off_map();
    if (rho == 0)
        return make_float3(0, 0, 1);
    const double a = kd_atan2(x, -yp);
    const dsincos r = kd_sincos(rho);
    const double lambda = a == 0 ? 0 : a * rho / r.s;
    if (!(lambda >= -3.141592653589793 && lambda <= 3.141592653589793))
        return off_map();
    return view_vector(r.s, r.c, kd_sincos(lambda));
}

inline float3 inverse_projection(int projection, double x, double y) {
    switch (projection) {
        case PROJECTION_MOLLWEIDE: return inverse_mollweide(x, y);
        case PROJECTION_HAMMER: return inverse_hammer(x, y);
        case PROJECTION_LAMBERT: return inverse_lambert(x, y);
        case PROJECTION_ISOMETRIC: return inverse_isometric(x, y);
        case PROJECTION_GNOMONIC: return inverse_gnomonic(x, y);
        case PROJECTION_MERCATOR: return inverse_mercator(x, y);
        case PROJECTION_CYLINDRICAL: return inverse_cylindrical(x, y);
        case PROJECTION_WERNER: return inverse_werner(x, y);
        default: return off_map();
    }
}

// ---- HEALPix: sky direction -> (face, x, y) of the NESTED scheme.

struct face_xy {
    uint face, x, y;
};

// The standard HEALPix face maths (Gorski et al. 2005), in double precision from the
// direction's own components: z = cos(theta) and, in the polar caps, sin(theta) from x and y
// rather than sqrt(1 - z), which loses precision near the poles. `u` need not be normalised but
// must be finite and non-zero; nside >= 1 (any nside: faces are split by comparisons, not shifts).
// Texel (x, y) of slice `face` stands for NESTED pixel face nside^2 + interleave(x, y).
inline face_xy healpix_face_xy(float3 u, uint nside) {
    const double ux = u.x, uy = u.y, uz = u.z;
    const double r2 = ux * ux + uy * uy;
    const double n2 = r2 + uz * uz;
    const double z = uz / kd_sqrt(n2);
    const double za = kd_fabs(z);
    double tt = kd_atan2(uy, ux) * 0.6366197723675814;  // phi / (pi/2), in (-2, 2]
    if (tt < 0)
        tt += 4;
    if (!(tt < 4))
        tt = 0;  // a phi just below 0 rounds to 4, which is phi = 0
    const int ns = static_cast<int>(nside);
    face_xy r;
    if (za <= 2.0 / 3) {
        const double t1 = nside * (0.5 + tt);
        const double t2 = nside * (z * 0.75);
        const int jp = static_cast<int>(t1 - t2);  // ascending edge line
        const int jm = static_cast<int>(t1 + t2);  // descending edge line
        const int ifp = (jp >= ns) + (jp >= 2 * ns) + (jp >= 3 * ns) + (jp >= 4 * ns);
        const int ifm = (jm >= ns) + (jm >= 2 * ns) + (jm >= 3 * ns) + (jm >= 4 * ns);
        r.face = static_cast<uint>(ifp == ifm ? (ifp | 4) : (ifp < ifm ? ifp : ifm + 8));
        r.x = static_cast<uint>(jm - ifm * ns);
        r.y = static_cast<uint>(ns - (jp - ifp * ns) - 1);
    } else {
        int ntt = static_cast<int>(tt);
        if (ntt > 3)
            ntt = 3;
        const double tp = tt - ntt;
        const double tmp = nside * kd_sqrt(3 * r2 / (n2 * (1 + za)));  // nside sin(theta) sqrt(3 / (1 + |z|))
        int jp = static_cast<int>(tp * tmp);
        int jm = static_cast<int>((1 - tp) * tmp);
        if (jp >= ns)
            jp = ns - 1;
        if (jm >= ns)
            jm = ns - 1;
        if (z >= 0) {
            r.face = static_cast<uint>(ntt);
            r.x = static_cast<uint>(ns - jm - 1);
            r.y = static_cast<uint>(ns - jp - 1);
        } else {
            r.face = static_cast<uint>(ntt + 8);
            r.x = static_cast<uint>(jp);
            r.y = static_cast<uint>(jm);
        }
    }
    return r;
}

// ---- Light and grid.

// Lighting model: a diffuse light from the sky direction light.xyz with strength w: the colour is
// scaled by 1 - w + w max(0, cos a), a the angle between the sky direction and the light; alpha is
// kept. w = 0 (so a light of all zeros) leaves the colour exactly as it is.
inline float4 shade(float4 colour, float3 u, float4 light) {
    const float w = k_clamp(light.w, 0.0f, 1.0f);
    if (w == 0)
        return colour;
    const float d = dot(u, make_float3(light.x, light.y, light.z));
    const float f = 1 - w + w * k_fmax(d, 0.0f);
    return make_float4(colour.x * f, colour.y * f, colour.z * f, colour.w);
}

inline double round_small(double v) {  // |v| < 2^30, halves away from zero
    return static_cast<double>(static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5));
}

// What the grid pass draws on the figure: a neutral grey sphere with a graticule every 30 degrees
// of latitude and longitude, lines about `halfwidth` radians to either side (the kernels pass
// 0.75 pixel's worth of plane units, which is close to radians near the view centre).
inline float4 graticule_colour(float3 u, double halfwidth) {
    const double x = u.x, y = u.y, z = u.z;
    const double rxy = kd_sqrt(x * x + y * y);
    const double n = kd_sqrt(rxy * rxy + z * z);
    const double lat = kd_asin(clamp_unit(z / n));
    const double lon = kd_atan2(y, x);
    const double step = 0.5235987755982988;  // 30 degrees
    const double dlat = lat - step * round_small(lat / step);
    const double dlon = (lon - step * round_small(lon / step)) * (rxy / n);
    const bool line = kd_fabs(dlat) <= halfwidth || kd_fabs(dlon) <= halfwidth;
    return line ? make_float4(0.75f, 0.75f, 0.75f, 1) : make_float4(0.45f, 0.45f, 0.45f, 1);
}

}  // namespace orbelle::kernels
