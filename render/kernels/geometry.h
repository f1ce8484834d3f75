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
KERNEL_INLINE float2 apply_view_transform(const ViewTransform* t, float px, float py) {
    return make_float2(t->columns[0].x * px + t->columns[1].x * py + t->columns[2].x,
                       t->columns[0].y * px + t->columns[1].y * py + t->columns[2].y);
}

// rotation * v, column by column, in single precision.
KERNEL_INLINE float3 rotate(const Rotation* r, float3 v) {
    const packed_float3x& a = r->columns[0];
    const packed_float3x& b = r->columns[1];
    const packed_float3x& c = r->columns[2];
    return make_float3(a.x * v.x + b.x * v.y + c.x * v.z, a.y * v.x + b.y * v.y + c.y * v.z,
                       a.z * v.x + b.z * v.y + c.z * v.z);
}

// The inverses below return this zero vector for a plane point outside the figure.
KERNEL_INLINE float3 off_map() { return make_float3(0, 0, 0); }
KERNEL_INLINE bool is_off_map(float3 v) { return (v.x == 0) & (v.y == 0) & (v.z == 0); }

// v where `on`, else off_map(); component by component, so that it compiles to selects.
KERNEL_INLINE float3 on_map_or_off(bool on, float3 v) {
    return make_float3(on ? v.x : 0.0f, on ? v.y : 0.0f, on ? v.z : 0.0f);
}

// ---- Inverse projections: plane point (double) -> unit view vector, or off_map().
// Bounds are inclusive; a NaN coordinate is off the map. Where a rule would evaluate
// cos(acos z), sin(acos z) or cos(2 atan t), the identity is used instead of the functions.
// The bodies have no branches: every step is computed for every point, off the map too (where
// values may be infinite or NaN), and the result selected at the end, so that the kernels' loops
// over pixels vectorise. Conditions are comparisons joined by & and |, never tests of a selected
// value, which the compiler would turn back into control flow.

KERNEL_INLINE float3 view_vector(double sinTheta, double cosTheta, dsincos lambda) {
    return make_float3(static_cast<float>(sinTheta * lambda.c), static_cast<float>(sinTheta * lambda.s),
                       static_cast<float>(cosTheta));
}

// view_vector() where `on`, else off_map(), selected in double precision: a condition and the
// values it selects should have the same width, or a vectorised loop must convert masks.
KERNEL_INLINE float3 view_vector_or_off(bool on, double sinTheta, double cosTheta, dsincos lambda) {
    return make_float3(static_cast<float>(on ? sinTheta * lambda.c : 0.0),
                       static_cast<float>(on ? sinTheta * lambda.s : 0.0), static_cast<float>(on ? cosTheta : 0.0));
}

KERNEL_INLINE double clamp_unit(double z) { return z < -1 ? -1 : (z > 1 ? 1 : z); }

// Some inverses fall apart into terms of y alone and of x alone, which a view whose plane x
// follows the target's column and plane y its row (see ViewTransform) computes once per row and
// once per column. The inverse itself is built from the same parts, so both give the same bits.
struct RowTerms {
    double y;
    double a, b, c;  // the projection's terms of y (see the row functions below)
    double on;       // 1 where y is within the figure's band (where the projection has one), else 0
};
struct ColumnTerms {
    double x;
    dsincos lambda;  // sin and cos of x, for the cylindrical projections
    double on;       // 1 where x is within the figure's band (where the projection has one), else 0
    // (Doubles rather than Booleans: a vectorised loop reading them from a table then tests them
    // in the width of the values they select.)
};

// Mollweide: a = cos(asin y) (NaN for |y| > 1), b = sin(theta), c = z = cos(theta).
KERNEL_INLINE RowTerms mollweide_row(double y) {
    RowTerms r;
    r.y = y;
    r.a = kd_sqrt((1 - y) * (1 + y));  // cos(asin y); NaN for |y| > 1
    const double t = kd_atan2(y, r.a);  // asin y
    r.c = clamp_unit((2 * t + 2 * y * r.a) / 3.141592653589793);  // sin 2t = 2 y cos t
    r.b = kd_sqrt((1 - r.c) * (1 + r.c));
    r.on = 1;
    return r;
}

KERNEL_INLINE float3 mollweide_point(RowTerms r, double x) {
    const double l = x * 1.5707963267948966 / r.a;  // infinite or NaN where cos t = 0
    const bool inRange = (l >= -3.141592653589793) & (l <= 3.141592653589793);
    // The figure ends in a point at y = +-1, where only x = 0 is on it (with longitude 0).
    const bool tip = (r.a == 0) & (x == 0);
    return view_vector_or_off(inRange | tip, r.b, r.c, kd_sincos(inRange ? l : 0.0));
}

KERNEL_INLINE float3 inverse_mollweide(double x, double y) { return mollweide_point(mollweide_row(y), x); }

KERNEL_INLINE float3 inverse_hammer(double x, double y) {
    const double q = x * x / 4 + y * y;
    const double z = kd_sqrt(1 - q / 4);
    // lambda = 2 atan(a / b) with b = 2 (2 z^2 - 1) = 2 - q >= 0 on the map.
    const double a = z * x;
    const double b = 2 - q;
    const double r2 = a * a + b * b;
    const bool turned = r2 > 0;
    const dsincos lambda = {turned ? 2 * a * b / r2 : 0.0, turned ? (b * b - a * a) / r2 : 1.0};
    const double cz = clamp_unit(z * y);
    return view_vector_or_off(q <= 2, kd_sqrt((1 - cz) * (1 + cz)), cz, lambda);
}

KERNEL_INLINE float3 inverse_lambert(double x, double y) {
    const double k = 1 - (x * x + y * y) / 4;
    const double r = kd_sqrt(k);
    const bool on = k >= 0;
    return make_float3(static_cast<float>(on ? 2 * k - 1 : 0.0), static_cast<float>(on ? x * r : 0.0),
                       static_cast<float>(on ? y * r : 0.0));
}

KERNEL_INLINE float3 inverse_isometric(double x, double y) {
    const double d = 1 - (x * x + y * y);
    const bool on = d >= 0;
    return make_float3(static_cast<float>(on ? kd_sqrt(d) : 0.0), static_cast<float>(on ? x : 0.0),
                       static_cast<float>(on ? y : 0.0));
}

// (1, x, y) normalised in single precision, scaled first by its largest component so that
// no square overflows. Never off the map for finite points.
KERNEL_INLINE float3 inverse_gnomonic(double x, double y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float ax = k_fabs(fx), ay = k_fabs(fy);
    const float mxy = ax > ay ? ax : ay;
    const float m = mxy > 1.0f ? mxy : 1.0f;
    const float a = 1.0f / m, b = fx / m, c = fy / m;
    const float n = k_sqrt(a * a + b * b + c * c);
    const bool finite = (ax <= 3.40282347e38f) & (ay <= 3.40282347e38f);
    return on_map_or_off(finite, make_float3(a / n, b / n, c / n));
}

// The cylindrical projections' columns: longitude x within [-pi, pi].
KERNEL_INLINE ColumnTerms longitude_column(double x) {
    ColumnTerms c;
    c.x = x;
    c.lambda = kd_sincos(x);
    c.on = (x >= -3.141592653589793) & (x <= 3.141592653589793) ? 1.0 : 0.0;
    return c;
}

// Mercator: a = sin(theta), b = cos(theta); every y but NaN is on the figure.
KERNEL_INLINE RowTerms mercator_row(double y) {
    // theta = pi/2 - atan(sinh y): cos theta = tanh y, sin theta = 1 / cosh y. Beyond |y| = 40
    // the direction is the pole to within 1e-17 radians.
    const double ay = kd_fabs(y) < 40 ? kd_fabs(y) : 40;
    const double m = kd_expm1(ay);
    const double sh = 0.5 * (m + m / (m + 1));
    const double ch = kd_sqrt(1 + sh * sh);
    RowTerms r;
    r.y = y;
    r.a = 1 / ch;
    r.b = (y < 0 ? -sh : sh) / ch;
    r.c = 0;
    r.on = y == y ? 1.0 : 0.0;
    return r;
}

// Plate Carree: a = sin(theta), b = cos(theta), theta = pi/2 - y within [0, pi].
KERNEL_INLINE RowTerms cylindrical_row(double y) {
    const double theta = 1.5707963267948966 - y;
    const dsincos t = kd_sincos(theta);
    RowTerms r;
    r.y = y;
    r.a = t.s;
    r.b = t.c;
    r.c = theta;
    r.on = (theta >= 0) & (theta <= 3.141592653589793) ? 1.0 : 0.0;
    return r;
}

KERNEL_INLINE float3 cylinder_point(RowTerms r, ColumnTerms c) {
    return view_vector_or_off((c.on != 0) & (r.on != 0), r.a, r.b, c.lambda);
}

KERNEL_INLINE float3 inverse_mercator(double x, double y) { return cylinder_point(mercator_row(y), longitude_column(x)); }

KERNEL_INLINE float3 inverse_cylindrical(double x, double y) {
    return cylinder_point(cylindrical_row(y), longitude_column(x));
}

// The upper pole sits at (0, 1.111983413); at the pole itself the longitude is taken as 0.
KERNEL_INLINE float3 inverse_werner(double x, double y) {
    const double yp = y - 1.111983413;
    const double rho = kd_sqrt(x * x + yp * yp);
    const double a = kd_atan2(x, -yp);  // 0 below the pole
    const dsincos r = kd_sincos(rho);
    const double l = a * rho / r.s;  // 0 where a is; NaN at the pole (rho = 0, sin rho = 0)
    const bool away = (rho <= 3.141592653589793) & (l >= -3.141592653589793) & (l <= 3.141592653589793);
    // rho can be 0 with x != 0 (x * x underflows): the pole whatever the longitude.
    const bool pole = rho == 0;
    const dsincos lambda = kd_sincos(l);
    return make_float3(static_cast<float>(away ? r.s * lambda.c : 0.0), static_cast<float>(away ? r.s * lambda.s : 0.0),
                       static_cast<float>(away ? r.c : (pole ? 1.0 : 0.0)));
}

KERNEL_INLINE float3 inverse_projection(int projection, double x, double y) {
    // Plus 0 changes no value (only a zero's sign), but the compiler can no longer see the
    // coordinates as widened floats and narrow the comparisons below to single precision: in a
    // vectorised loop a condition must have the width of the values it selects.
    x = x + 0.0;
    y = y + 0.0;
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

// The terms of a row and of a column for inverse_lines(). Plane coordinates are passed through
// plane_coordinate() first, as inverse_projection() treats its arguments.
KERNEL_INLINE double plane_coordinate(double v) { return v + 0.0; }

KERNEL_INLINE RowTerms row_terms(int projection, double y) {
    y = plane_coordinate(y);
    switch (projection) {
        case PROJECTION_MOLLWEIDE: return mollweide_row(y);
        case PROJECTION_MERCATOR: return mercator_row(y);
        case PROJECTION_CYLINDRICAL: return cylindrical_row(y);
        default: {
            RowTerms r;
            r.y = y;
            r.a = r.b = r.c = 0;
            r.on = 1;
            return r;
        }
    }
}

KERNEL_INLINE ColumnTerms column_terms(int projection, double x) {
    x = plane_coordinate(x);
    if ((projection == PROJECTION_MERCATOR) | (projection == PROJECTION_CYLINDRICAL))
        return longitude_column(x);
    ColumnTerms c;
    c.x = x;
    c.lambda.s = c.lambda.c = 0;
    c.on = 1;
    return c;
}

// inverse_projection(projection, x, y) from the terms of y and of x: the same vector, bit for bit.
KERNEL_INLINE float3 inverse_lines(int projection, ColumnTerms c, RowTerms r) {
    switch (projection) {
        case PROJECTION_MOLLWEIDE: return mollweide_point(r, c.x);
        case PROJECTION_MERCATOR:
        case PROJECTION_CYLINDRICAL: return cylinder_point(r, c);
        default: return inverse_projection(projection, c.x, r.y);
    }
}

// A component of a direction widened to double and limited to the finite floats, NaN taken as the
// largest: the value itself when it is finite, and a finite stand-in otherwise (for a direction
// whose results the caller ignores; nothing below may convert a NaN to an integer).
KERNEL_INLINE double finite_component(float v) {
    const double d = v + 0.0;  // see inverse_projection: kept a double, not a widened float
    const double m = 3.4028234663852886e38;
    return d < m ? (d > -m ? d : -m) : m;
}

// ---- HEALPix: sky direction -> (face, x, y) of the NESTED scheme.

struct face_xy {
    uint face, x, y;
};

// The standard HEALPix face maths (Gorski et al. 2005), in double precision from the
// direction's own components: z = cos(theta) and, in the polar caps, sin(theta) from x and y
// rather than sqrt(1 - z), which loses precision near the poles. `u` need not be normalised;
// nside >= 1 (any nside: faces are split by comparisons, not shifts).
// Texel (x, y) of slice `face` stands for NESTED pixel face nside^2 + interleave(x, y).
// Both the equatorial and the polar rule are evaluated and one is selected (no branches). The
// zero vector, which has no direction, and a non-finite one still give a texel of the face
// (the zero vector that of (1, 0, 0)), so that a loop over pixels need not treat them apart.
KERNEL_INLINE face_xy healpix_face_xy(float3 u, uint nside) {
    const double ux = finite_component(u.x), uy = finite_component(u.y), uz = finite_component(u.z);
    const double r2 = ux * ux + uy * uy;
    // The squares of a non-zero float vector sum to at least 2^-298, beside which 1e-300 vanishes
    // in the rounding: it only keeps the zero vector from dividing 0 by 0.
    const double n2 = r2 + uz * uz + 1e-300;
    const double z = uz / kd_sqrt(n2);
    const double za = kd_fabs(z);
    double tt = kd_atan2(uy, ux) * 0.6366197723675814;  // phi / (pi/2), in (-2, 2]
    tt = tt < 0 ? tt + 4 : tt;
    tt = tt < 4 ? tt : 0.0;  // a phi just below 0 rounds to 4, which is phi = 0
    // The pixel indices below are whole numbers held in doubles (exact), so that the whole
    // computation runs in one width.
    const double dn = static_cast<double>(nside);

    // Equatorial belt.
    const double t1 = dn * (0.5 + tt);
    const double t2 = dn * (z * 0.75);
    const double ejp = static_cast<double>(static_cast<int>(t1 - t2));  // ascending edge line
    const double ejm = static_cast<double>(static_cast<int>(t1 + t2));  // descending edge line
    const double ifp = (ejp >= dn ? 1.0 : 0.0) + (ejp >= 2 * dn ? 1.0 : 0.0) + (ejp >= 3 * dn ? 1.0 : 0.0) +
                       (ejp >= 4 * dn ? 1.0 : 0.0);
    const double ifm = (ejm >= dn ? 1.0 : 0.0) + (ejm >= 2 * dn ? 1.0 : 0.0) + (ejm >= 3 * dn ? 1.0 : 0.0) +
                       (ejm >= 4 * dn ? 1.0 : 0.0);
    // ifp | 4 when the lines agree (ifp = 4 is face 4 again, past phi = 2 pi).
    const double eface = ifp == ifm ? (ifp < 4 ? ifp + 4 : 4.0) : (ifp < ifm ? ifp : ifm + 8);
    const double ex = ejm - ifm * dn;
    const double ey = dn - (ejp - ifp * dn) - 1;

    // Polar caps.
    const double nt = static_cast<double>(static_cast<int>(tt));
    const double ntt = nt > 3 ? 3.0 : nt;
    const double tp = tt - ntt;
    const double tmp = dn * kd_sqrt(3 * r2 / (n2 * (1 + za)));  // nside sin(theta) sqrt(3 / (1 + |z|))
    const double pj = static_cast<double>(static_cast<int>(tp * tmp));
    const double pm = static_cast<double>(static_cast<int>((1 - tp) * tmp));
    const double pjp = pj >= dn ? dn - 1 : pj;
    const double pjm = pm >= dn ? dn - 1 : pm;
    const bool north = z >= 0;
    const double pface = north ? ntt : ntt + 8;
    const double px = north ? dn - pjm - 1 : pjp;
    const double py = north ? dn - pjp - 1 : pjm;

    // The belt's values or the caps', as p + b (e - p) with b = 0 or 1 (exact on whole numbers):
    // a select followed by a conversion would be turned into conversions followed by a select of
    // integers under a double condition, which a vectorised loop cannot do.
    const double b = za <= 2.0 / 3 ? 1.0 : 0.0;
    face_xy r;
    r.face = static_cast<uint>(static_cast<int>(pface + b * (eface - pface)));
    r.x = static_cast<uint>(static_cast<int>(px + b * (ex - px)));
    r.y = static_cast<uint>(static_cast<int>(py + b * (ey - py)));
    return r;
}

// ---- Light and grid.

// Lighting model: a diffuse light from the sky direction light.xyz with strength w: the colour is
// scaled by 1 - w + w max(0, cos a), a the angle between the sky direction and the light; alpha is
// kept. w = 0 (so a light of all zeros) leaves the colour exactly as it is.
KERNEL_INLINE float4 shade(float4 colour, float3 u, float4 light) {
    const float w = k_clamp(light.w, 0.0f, 1.0f);
    const float d = dot(u, make_float3(light.x, light.y, light.z));
    const float f = w == 0 ? 1.0f : 1 - w + w * k_fmax(d, 0.0f);  // times 1 leaves the colour as it is
    return make_float4(colour.x * f, colour.y * f, colour.z * f, colour.w);
}

KERNEL_INLINE double round_small(double v) {  // |v| < 2^30, halves away from zero
    return static_cast<double>(static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5));
}

// Radians on the sphere per plane unit at the figure's centre (plane point (0, 0)), along whichever
// of the plane's axes the projection shrinks more: a projection whose plane unit covers more than a
// radian there (Mollweide's, pi/2 across meridians) draws a graticule line of a given angular
// width thinner than one whose unit is a radian. Measured on the inverse itself over a short step
// (exact in binary), so it holds for every projection; 1 for one whose centre is not on the figure.
KERNEL_INLINE double centre_radians_per_plane_unit(int projection) {
    const double step = 0.015625;
    const float3 c = inverse_projection(projection, 0, 0);
    const float3 a = inverse_projection(projection, step, 0);
    const float3 b = inverse_projection(projection, 0, step);
    const double ax = a.x - c.x, ay = a.y - c.y, az = a.z - c.z;
    const double bx = b.x - c.x, by = b.y - c.y, bz = b.z - c.z;
    const double chordA = kd_sqrt(ax * ax + ay * ay + az * az), chordB = kd_sqrt(bx * bx + by * by + bz * bz);
    const double chord = chordA > chordB ? chordA : chordB;  // a chord this short is its arc to 3e-5
    const bool on = !is_off_map(c) & !is_off_map(a) & !is_off_map(b);
    const double scale = chord / step;
    return on & (scale > 0) & (scale < 1e3) ? scale : 1.0;
}

// What the grid pass draws on the figure: a neutral grey sphere with a graticule every 30 degrees
// of latitude and longitude, lines `halfwidth` radians to either side. The kernels pass 0.75
// pixel's worth of plane units converted to radians at the figure's centre (see
// centre_radians_per_plane_unit), so that the lines through the centre are 1.5 pixels wide or
// wider and never fall between two rows or columns of pixel centres.
// The zero vector and non-finite ones give some grey as well (see healpix_face_xy). The grey is a
// double so that a vectorised loop stays in one width; graticule_colour() is the colour.
KERNEL_INLINE double graticule_grey(float3 u, double halfwidth) {
    const double x = finite_component(u.x), y = finite_component(u.y), z = finite_component(u.z);
    const double rxy = kd_sqrt(x * x + y * y);
    const double n = kd_sqrt(rxy * rxy + z * z + 1e-300);  // as in healpix_face_xy: zero stays finite
    const double lat = kd_asin(clamp_unit(z / n));
    const double lon = kd_atan2(y, x);
    const double step = 0.5235987755982988;  // 30 degrees
    const double dlat = lat - step * round_small(lat / step);
    const double dlon = (lon - step * round_small(lon / step)) * (rxy / n);
    return (kd_fabs(dlat) <= halfwidth) | (kd_fabs(dlon) <= halfwidth) ? 0.75 : 0.45;
}

KERNEL_INLINE float4 graticule_colour(float3 u, double halfwidth) {
    const float grey = static_cast<float>(graticule_grey(u, halfwidth));
    return make_float4(grey, grey, grey, 1);
}

}  // namespace orbelle::kernels
