// Projection extents, the view transform, rotations and the pointer chain. The per-pixel
// formulas come from render/kernels/geometry.h, shared with the projection kernels.
#include "render/ProjectionGeometry.h"

#include <cmath>

namespace orbelle::render {

namespace k = orbelle::kernels;

// The enumerators are cast to int and handed to the shared kernel code by inverse(), so their
// values must match the kernel constants. A reordered case stops the build here instead of drawing
// one projection and inverting another.
static_assert(static_cast<int>(Projection::mollweide) == k::PROJECTION_MOLLWEIDE);
static_assert(static_cast<int>(Projection::hammer) == k::PROJECTION_HAMMER);
static_assert(static_cast<int>(Projection::lambert) == k::PROJECTION_LAMBERT);
static_assert(static_cast<int>(Projection::isometric) == k::PROJECTION_ISOMETRIC);
static_assert(static_cast<int>(Projection::gnomonic) == k::PROJECTION_GNOMONIC);
static_assert(static_cast<int>(Projection::mercator) == k::PROJECTION_MERCATOR);
static_assert(static_cast<int>(Projection::cylindrical) == k::PROJECTION_CYLINDRICAL);
static_assert(static_cast<int>(Projection::werner) == k::PROJECTION_WERNER);

namespace {

float length(Vector3 v) { return std::sqrt(k::dot(v, v)); }

// The fourth float is padding and stays 0; vector() drops it again.
k::packed_float3x column(Vector3 v) { return {v.x, v.y, v.z, 0}; }
Vector3 vector(const k::packed_float3x& c) { return {c.x, c.y, c.z}; }

// Entry in row i, column j.
float entry(const Matrix3& m, int i, int j) {
    const k::packed_float3x& c = m.columns[j];
    return i == 0 ? c.x : (i == 1 ? c.y : c.z);
}

}  // namespace

// Half-width and half-height of the figure about the origin, in plane units. viewTransform() fits
// twice these into the target.
Extent extent(Projection projection) {
    switch (projection) {
        case Projection::mollweide: return {2, 1};
        case Projection::hammer: return {2.8284271247461903, 1.4142135623730951};
        case Projection::lambert: return {2, 2};
        case Projection::isometric: return {1, 1};
        case Projection::gnomonic: return {2, 2};
        case Projection::mercator: return {3.141592653589793, 2};
        case Projection::cylindrical: return {3.141592653589793, 1.5707963267948966};
        case Projection::werner: return {2.021610497, 2.029609241};
    }
    return {2, 1};
}

bool isOffMap(Vector3 v) { return k::is_off_map(v); }

Vector3 inverse(Projection projection, double x, double y) {
    return k::inverse_projection(static_cast<int>(projection), x, y);
}

// Anchor 5 is packed as 6, binary 110: the low two bits give ax = 2 - 1 = 1, the rest ay = 1 - 1 =
// 0. An anchor outside 0...8 falls back to 4, the centre (0, 0).
AnchorComponents anchorComponents(int anchor) {
    // Packed as (ay + 1) << 2 | (ax + 1).
    static constexpr int packed[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    const int value = anchor >= 0 && anchor <= 8 ? packed[anchor] : packed[4];
    return {(value & 3) - 1, (value >> 2) - 1};
}

ViewTransform viewTransform(Projection projection, double width, double height, double magnification,
                            double shiftX, double shiftY, double padding, int anchor, bool inside, bool flipY) {
    const Extent e = extent(projection);
    const AnchorComponents a = anchorComponents(anchor);
    const double rx = e.xmax / width;
    const double ry = e.ymax / height;
    // Plane units per pixel. The larger ratio wins, so the whole figure fits at magnification 0,
    // and each magnification step halves s. Mollweide on 800 x 400 without padding gives 0.0025
    // both ways, hence s = 0.005 and a centred view spanning -2...2.
    const double s = 2 * (1 + padding) * (rx > ry ? rx : ry) / std::exp2(magnification);
    const double sx = inside ? -s : s;
    const double sy = flipY ? -s : s;
    // The bracket places pixel 0 for an unmirrored picture: ax = -1 gives -xmax there, ax = 1 puts
    // xmax at pixel `width`. Seen from inside, offset and scale change sign together, so anchor
    // and shift keep their screen sense.
    const double ox = (inside ? -1 : 1) * (a.ax * (e.xmax - s * width / 2) - s * width / 2 - shiftX * s);
    // Here ay = -1 aligns the ymax edge, which is row 0 when flipped and row `height` when not. A
    // positive shiftY moves the picture toward larger plane y in both cases.
    const double oy = -(flipY ? -1 : 1) * s * height / 2 - a.ay * (e.ymax - s * height / 2) - shiftY * s;
    ViewTransform t;
    t.columns[0] = {static_cast<float>(sx), 0};
    t.columns[1] = {0, static_cast<float>(sy)};
    t.columns[2] = {static_cast<float>(ox), static_cast<float>(oy)};
    return t;
}

kernels::float2 planePoint(const ViewTransform& transform, double px, double py) {
    return k::apply_view_transform(&transform, static_cast<float>(px), static_cast<float>(py));
}

Matrix3 identityMatrix() {
    Matrix3 m;
    m.columns[0] = {1, 0, 0, 0};
    m.columns[1] = {0, 1, 0, 0};
    m.columns[2] = {0, 0, 1, 0};
    return m;
}

Vector3 apply(const Matrix3& rotation, Vector3 v) { return k::rotate(&rotation, v); }

// The product a b, so b acts first: each column is a applied to that column of b.
Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 m;
    for (int j = 0; j < 3; ++j)
        m.columns[j] = column(apply(a, vector(b.columns[j])));
    return m;
}

// Angles are in radians. The columns are the centre direction, then east and north there, turned
// together by the azimuth; three zeros give the identity. East depends on longitude alone, so it
// stays defined at the poles.
Matrix3 rotationMatrix(double latitude, double longitude, double azimuth) {
    const float sa = static_cast<float>(std::sin(latitude)), ca = static_cast<float>(std::cos(latitude));
    const float sb = static_cast<float>(std::sin(longitude)), cb = static_cast<float>(std::cos(longitude));
    const float sc = static_cast<float>(std::sin(azimuth)), cc = static_cast<float>(std::cos(azimuth));
    const Vector3 p{ca * cb, ca * sb, sa};
    const Vector3 east{-sb, cb, 0};
    const Vector3 north{-sa * cb, -sa * sb, ca};
    Matrix3 m;
    m.columns[0] = column(p);
    m.columns[1] = column(east * cc + north * sc);
    m.columns[2] = column(north * cc - east * sc);
    return m;
}

// The rotation axis times the angle in radians, for a proper rotation matrix. h is the axis times
// the sine and c the cosine: a quarter-turn about z gives h = (0, 0, 1), c = 0 and so (0, 0,
// pi/2).
Vector3 rotationVector(const Matrix3& r) {
    const Vector3 h{(entry(r, 2, 1) - entry(r, 1, 2)) / 2, (entry(r, 0, 2) - entry(r, 2, 0)) / 2,
                    (entry(r, 1, 0) - entry(r, 0, 1)) / 2};
    const float y = length(h);
    const float c = (entry(r, 0, 0) + entry(r, 1, 1) + entry(r, 2, 2) - 1) / 2;
    // Close to a half-turn h vanishes (at an exact half-turn it is zero, which would read as no
    // rotation at all), so beyond about 154 degrees the axis is taken from the symmetric part
    // (R + R^T) / 2 = c I + (1 - c) n n^T instead, its sign from h.
    if (c < -0.9f) {
        const float cc = c < -1 ? -1.0f : c;
        int i = 0;
        // The largest diagonal entry belongs to the largest axis component, at least 1/sqrt(3) in
        // size, so the division by n[i] below stays well conditioned.
        for (int j = 1; j < 3; ++j)
            if (entry(r, j, j) > entry(r, i, i))
                i = j;
        float n[3];
        n[i] = std::sqrt(std::fmax((entry(r, i, i) - cc) / (1 - cc), 0.0f));
        for (int j = 0; j < 3; ++j)
            if (j != i)
                n[j] = (entry(r, i, j) + entry(r, j, i)) / 2 / ((1 - cc) * n[i]);
        Vector3 axis{n[0], n[1], n[2]};
        axis = axis * (1 / length(axis));
        if (k::dot(axis, h) < 0)
            axis = axis * -1.0f;
        return axis * std::atan2(y, cc);
    }
    if (!(y > 0))
        return {0, 0, 0};
    const float angle = std::atan2(y, c);
    return h * (angle / y);
}

// Rodrigues' formula, I + f1 K + f2 K^2, with K left unnormalised, so the factors carry the
// divisions by a.
Matrix3 rotationMatrix(Vector3 w) {
    const float a = length(w);
    if (!(a > 0))
        return identityMatrix();
    Matrix3 kk;  // the cross-product matrix of w
    kk.columns[0] = {0, w.z, -w.y, 0};
    kk.columns[1] = {-w.z, 0, w.x, 0};
    kk.columns[2] = {w.y, -w.x, 0, 0};
    const Matrix3 k2 = multiply(kk, kk);
    const float f1 = std::sin(a) / a;
    const float half = std::sin(a / 2) / a;
    // Equals (1 - cos a) / a^2. The half-angle form avoids subtracting nearly equal floats when a
    // is small.
    const float f2 = 2 * (half * half);
    Matrix3 m = identityMatrix();
    for (int j = 0; j < 3; ++j) {
        const Vector3 v = vector(m.columns[j]) + vector(kk.columns[j]) * f1 + vector(k2.columns[j]) * f2;
        m.columns[j] = column(v);
    }
    return m;
}

// Adding full turns along the axis leaves the rotation unchanged; this picks the equivalent vector
// nearest `toward`. For w = (0, 0, -3) and toward = (0, 0, 3), q is about -0.95, n = -1 and the
// result is (0, 0, 3.283). Without it scrollWheel() could take a small nudge for almost a whole
// turn.
Vector3 unwrapRotation(Vector3 w, Vector3 toward) {
    const float a = length(w);
    if (!(a > 0))
        return w;
    const float turn = 6.2831855f;
    const float q = k::dot(toward - w, w) / (turn * a);
    const float n = std::round(q);
    return w * (1 + turn * n / a);
}

std::optional<Direction> pointerDirection(Projection projection, const ViewTransform& transform,
                                          const Matrix3& rotation, double bx, double by) {
    const kernels::float2 p = planePoint(transform, bx, by);
    const Vector3 u = apply(rotation, inverse(projection, p.x, p.y));
    if (isOffMap(u))
        return std::nullopt;
    const double ux = u.x, uy = u.y, uz = u.z;
    // With a non-negative first argument atan2 keeps theta within 0...pi, and u need not be
    // exactly unit length, as acos would require.
    const double theta = std::atan2(std::sqrt(ux * ux + uy * uy), uz);
    const double phi = std::atan2(uy, ux);
    // chealpix ends the process on an angle out of range; a NaN rotation must not get there.
    if (!std::isfinite(theta) || !std::isfinite(phi))
        return std::nullopt;
    return Direction{theta, phi};
}

}  // namespace orbelle::render
