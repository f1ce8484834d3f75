// The CPU geometry of the map view: inverse projections (special points and a literal
// double-precision reference), the view transform, rotations and the pointer chain.
#include "render/ProjectionGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orbelle::render {
namespace {

constexpr double pi = 3.141592653589793;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr Projection allProjections[] = {Projection::mollweide, Projection::hammer,   Projection::lambert,
                                         Projection::isometric, Projection::gnomonic, Projection::mercator,
                                         Projection::cylindrical, Projection::werner};

std::string name(Projection p) { return std::string(data::caseName(p)); }

void expectNear(Vector3 a, Vector3 b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void expectMatrixNear(const Matrix3& a, const Matrix3& b, float tolerance) {
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE("column " + std::to_string(j));
        expectNear({a.columns[j].x, a.columns[j].y, a.columns[j].z}, {b.columns[j].x, b.columns[j].y, b.columns[j].z},
                   tolerance);
    }
}

Vector3 fromLatLon(double latDeg, double lonDeg) {
    const double a = latDeg * degreesToRadians, b = lonDeg * degreesToRadians;
    return {static_cast<float>(std::cos(a) * std::cos(b)), static_cast<float>(std::cos(a) * std::sin(b)),
            static_cast<float>(std::sin(a))};
}

// ---- Inverse projections

TEST(InverseProjection, SpecialPointsAndBounds) {
    struct Case {
        Projection projection;
        double x, y;
        bool on;
        Vector3 expected;  // when on
    };
    const double w = 1.111983413;  // werner's pole offset
    const std::vector<Case> cases = {
        // Every projection but werner shows the view centre at the plane origin.
        {Projection::mollweide, 0, 0, true, {1, 0, 0}},
        {Projection::hammer, 0, 0, true, {1, 0, 0}},
        {Projection::lambert, 0, 0, true, {1, 0, 0}},
        {Projection::isometric, 0, 0, true, {1, 0, 0}},
        {Projection::gnomonic, 0, 0, true, {1, 0, 0}},
        {Projection::mercator, 0, 0, true, {1, 0, 0}},
        {Projection::cylindrical, 0, 0, true, {1, 0, 0}},
        // mollweide: the ends of the equator are longitude +-180; the figure's tips are the poles.
        {Projection::mollweide, 2, 0, true, {-1, 0, 0}},
        {Projection::mollweide, -2, 0, true, {-1, 0, 0}},
        {Projection::mollweide, 2.0001, 0, false, {}},
        {Projection::mollweide, 0, 1, true, {0, 0, 1}},
        {Projection::mollweide, 0, -1, true, {0, 0, -1}},
        {Projection::mollweide, 0, 1.0001, false, {}},
        {Projection::mollweide, 0.0001, 1, false, {}},
        // hammer: (2, 1) is on the boundary x^2/4 + y^2 = 2: latitude 45, longitude 180.
        {Projection::hammer, 2, 1, true, fromLatLon(45, 180)},
        {Projection::hammer, -2, -1, true, fromLatLon(-45, -180)},
        {Projection::hammer, 2.8284271247461903, 0, false, {}},  // x^2/4 rounds above 2
        {Projection::hammer, 0, 1.4142135623730951, false, {}},  // y^2 rounds above 2
        // lambert: distance 2 is the antipode of the centre.
        {Projection::lambert, 2, 0, true, {-1, 0, 0}},
        {Projection::lambert, 0, -2, true, {-1, 0, 0}},
        {Projection::lambert, 1.5, 1.5, false, {}},
        // isometric: distance 1 is the limb, first component 0.
        {Projection::isometric, 1, 0, true, {0, 1, 0}},
        {Projection::isometric, 0.6, 0.8, true, {0, 0.6f, 0.8f}},
        {Projection::isometric, 0.8, 0.61, false, {}},
        // gnomonic: (2, 0) is atan 2 = 63.4 degrees from the centre; huge points stay finite.
        {Projection::gnomonic, 2, 0, true, {0.4472136f, 0.8944272f, 0}},
        {Projection::gnomonic, 1e30, 0, true, {0, 1, 0}},
        {Projection::gnomonic, 0, -1e30, true, {0, 0, -1}},
        // mercator: y = 3 (beyond ymax = 2) is latitude gd(3) = 84.30 degrees: (1 / cosh 3, 0, tanh 3).
        {Projection::mercator, 0, 3, true, {0.09932793f, 0, 0.99505475f}},
        {Projection::mercator, pi, 0, true, {-1, 0, 0}},
        {Projection::mercator, pi + 0.0001, 0, false, {}},
        {Projection::mercator, 0, 1e6, true, {0, 0, 1}},
        {Projection::mercator, 0, -1e300, true, {0, 0, -1}},
        // cylindrical: y = pi/2 is the pole; beyond it is off.
        {Projection::cylindrical, 0, pi / 2, true, {0, 0, 1}},
        {Projection::cylindrical, 0, pi / 2 + 1e-12, false, {}},
        {Projection::cylindrical, -pi, 0, true, {-1, 0, 0}},
        {Projection::cylindrical, 0, -pi / 2, true, {0, 0, -1}},
        {Projection::cylindrical, -pi - 1e-12, 0, false, {}},
        // werner: the poles at (0, w) and (0, w - pi); the origin is latitude 26.29, longitude 0.
        {Projection::werner, 0, w, true, {0, 0, 1}},
        {Projection::werner, 0, w - pi, true, {0, 0, -1}},
        {Projection::werner, 0, -2.029609241, false, {}},
        {Projection::werner, 0, 0, true, fromLatLon(90 - w * radiansToDegrees, 0)},
        {Projection::werner, 0, w - pi / 2, true, {1, 0, 0}},
        {Projection::werner, 0, w + 0.1, false, {}},  // the notch above the upper pole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.projection) + " at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        const Vector3 v = inverse(c.projection, c.x, c.y);
        EXPECT_EQ(!isOffMap(v), c.on);
        if (c.on) {
            expectNear(v, c.expected, 2e-6f);
        }
    }
}

TEST(InverseProjection, NonFinitePointsAreOffTheMap) {
    for (Projection p : allProjections) {
        SCOPED_TRACE(name(p));
        EXPECT_TRUE(isOffMap(inverse(p, nan, 0)));
        EXPECT_TRUE(isOffMap(inverse(p, 0, nan)));
        EXPECT_TRUE(isOffMap(inverse(p, std::numeric_limits<double>::infinity(), 0)));
    }
}

// A plain reference: the inverse formulas term by term, in double precision with the C library's
// asin, acos, atan, atan2, sinh and trigonometric functions.
Vector3 referenceInverse(Projection p, double x, double y, bool& degenerate) {
    degenerate = false;
    auto fromAngles = [](double theta, double lambda) {
        return Vector3{static_cast<float>(std::sin(theta) * std::cos(lambda)),
                       static_cast<float>(std::sin(theta) * std::sin(lambda)), static_cast<float>(std::cos(theta))};
    };
    switch (p) {
        case Projection::mollweide: {
            if (y < -1 || y > 1)
                return offMap;
            const double t = std::asin(y);
            const double lambda = x * (pi / 2) / std::cos(t);
            if (lambda < -pi || lambda > pi)
                return offMap;
            const double z = (2 * t + std::sin(2 * t)) / pi;
            degenerate = std::fabs(z) > 1;
            return fromAngles(std::acos(z), lambda);
        }
        case Projection::hammer: {
            if (x * x / 4 + y * y > 2)
                return offMap;
            const double z = std::sqrt(1 - (x * x / 4 + y * y) / 4);
            degenerate = 2 * z * z - 1 == 0;
            return fromAngles(std::acos(z * y), 2 * std::atan(z * x / (2 * (2 * z * z - 1))));
        }
        case Projection::lambert: {
            const double k = 1 - (x * x + y * y) / 4;
            if (k < 0)
                return offMap;
            return {static_cast<float>(2 * k - 1), static_cast<float>(x * std::sqrt(k)),
                    static_cast<float>(y * std::sqrt(k))};
        }
        case Projection::isometric:
            if (1 - (x * x + y * y) < 0)
                return offMap;
            return {static_cast<float>(std::sqrt(1 - x * x - y * y)), static_cast<float>(x), static_cast<float>(y)};
        case Projection::gnomonic: {
            const double n = std::sqrt(1 + x * x + y * y);
            return {static_cast<float>(1 / n), static_cast<float>(x / n), static_cast<float>(y / n)};
        }
        case Projection::mercator:
            if (x < -pi || x > pi)
                return offMap;
            return fromAngles(pi / 2 - std::atan(std::sinh(y)), x);
        case Projection::cylindrical: {
            if (x < -pi || x > pi)
                return offMap;
            const double theta = pi / 2 - y;
            if (theta < 0 || theta > pi)
                return offMap;
            return fromAngles(theta, x);
        }
        case Projection::werner: {
            const double yp = y - 1.111983413;
            const double rho = std::sqrt(x * x + yp * yp);
            if (rho > pi)
                return offMap;
            degenerate = rho < 1e-12;
            const double lambda = std::atan2(x, -yp) * rho / std::sin(rho);
            if (lambda < -pi || lambda > pi)
                return offMap;
            return fromAngles(rho, lambda);
        }
    }
    return offMap;
}

// A dense grid over each figure's rectangle and a margin around it: the inverse must agree with
// the reference on which points are on the map and on the vectors, to float rounding.
TEST(InverseProjection, AgreesWithAPlainReference) {
    for (Projection p : allProjections) {
        SCOPED_TRACE(name(p));
        const Extent e = extent(p);
        int compared = 0, boundary = 0;
        const int n = 301;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const double x = (2.0 * i / (n - 1) - 1) * 1.1 * e.xmax + 1e-7;
                const double y = (2.0 * j / (n - 1) - 1) * 1.1 * e.ymax - 1e-7;
                bool degenerate = false;
                const Vector3 want = referenceInverse(p, x, y, degenerate);
                const Vector3 got = inverse(p, x, y);
                if (degenerate)
                    continue;
                if (isOffMap(want) != isOffMap(got)) {
                    // Only where the two differ by rounding: right at the bound.
                    bool nearBound = false;
                    for (double d : {-1e-9, 1e-9})
                        for (double dd : {-1e-9, 1e-9})
                            nearBound |= isOffMap(referenceInverse(p, x + d, y + dd, degenerate)) != isOffMap(want);
                    EXPECT_TRUE(nearBound) << "x " << x << " y " << y;
                    ++boundary;
                    continue;
                }
                if (isOffMap(want))
                    continue;
                ++compared;
                expectNear(got, want, 3e-7f);
                EXPECT_NEAR(std::sqrt(kernels::dot(got, got)), 1.0f, 3e-7f);
            }
        }
        EXPECT_GT(compared, n * n / 3);
        EXPECT_LT(boundary, 5);
    }
}

// ---- View transform

TEST(ViewTransform, WorkedExample) {
    // W = 200, H = 100, magnification 0, padding 0.1: s = 2.2 max(2/200, 1/100) = 0.022.
    const ViewTransform t = viewTransform(Projection::mollweide, 200, 100, 0, 0, 0, 0.1, 4, false, true);
    EXPECT_FLOAT_EQ(t.columns[0].x, 0.022f);
    EXPECT_EQ(t.columns[0].y, 0.0f);
    EXPECT_EQ(t.columns[1].x, 0.0f);
    EXPECT_FLOAT_EQ(t.columns[1].y, -0.022f);
    const kernels::float2 centre = planePoint(t, 100, 50);
    EXPECT_NEAR(centre.x, 0, 1e-6);
    EXPECT_NEAR(centre.y, 0, 1e-6);
    const kernels::float2 left = planePoint(t, 0, 50);
    EXPECT_NEAR(left.x, -2.2, 1e-6);
    EXPECT_NEAR(left.y, 0, 1e-6);
    // Rows grow downward with flipY: the top row is north.
    EXPECT_GT(planePoint(t, 100, 0).y, 0);

    // inside mirrors x only.
    const ViewTransform m = viewTransform(Projection::mollweide, 200, 100, 0, 0, 0, 0.1, 4, true, true);
    for (double px : {0.0, 37.5, 160.0}) {
        const kernels::float2 a = planePoint(t, px, 20), b = planePoint(m, px, 20);
        EXPECT_NEAR(b.x, -a.x, 1e-6);
        EXPECT_EQ(b.y, a.y);
    }

    // Each step of magnification zooms by two.
    const ViewTransform z = viewTransform(Projection::mollweide, 200, 100, 1, 0, 0, 0.1, 4, false, true);
    EXPECT_NEAR(planePoint(z, 0, 50).x, -1.1, 1e-6);
}

TEST(ViewTransform, TighterDirectionFitsAndShiftsMoveTheOrigin) {
    struct Case {
        Projection projection;
        double width, height, shiftX, shiftY;
        bool flipY;
    };
    const Case cases[] = {
        {Projection::hammer, 640, 200, 0, 0, false},   // height is tighter
        {Projection::isometric, 300, 900, 0, 0, true},  // width is tighter
        {Projection::werner, 500, 400, 12, -7, true},
        {Projection::cylindrical, 500, 400, -3, 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.projection));
        const Extent e = extent(c.projection);
        const ViewTransform t =
            viewTransform(c.projection, c.width, c.height, 0, c.shiftX, c.shiftY, 0.1, 4, false, c.flipY);
        // The origin lands on (W/2 + shiftX, H/2 + shiftY), or H/2 - shiftY with flipY.
        const kernels::float2 o =
            planePoint(t, c.width / 2 + c.shiftX, c.height / 2 + (c.flipY ? -c.shiftY : c.shiftY));
        EXPECT_NEAR(o.x, 0, 1e-5);
        EXPECT_NEAR(o.y, 0, 1e-5);
        // The padded rectangle fits, touching the edges in the tighter direction.
        const double s = std::fabs(t.columns[0].x);
        const double halfW = s * c.width / 2, halfH = s * c.height / 2;
        EXPECT_GE(halfW, 1.1 * e.xmax * (1 - 1e-6));
        EXPECT_GE(halfH, 1.1 * e.ymax * (1 - 1e-6));
        EXPECT_NEAR(std::min(halfW / e.xmax, halfH / e.ymax), 1.1, 1e-6);
    }
}

TEST(ViewTransform, AnchorsPinTheFigureEdges) {
    const Projection p = Projection::mollweide;
    const Extent e = extent(p);
    const double width = 300, height = 120, shiftX = 5, shiftY = 3;
    for (int anchor = 0; anchor < 9; ++anchor) {
        for (bool flipY : {false, true}) {
            SCOPED_TRACE("anchor " + std::to_string(anchor) + (flipY ? " flipY" : ""));
            const AnchorComponents a = anchorComponents(anchor);
            EXPECT_EQ(a.ax, anchor % 3 - 1);
            EXPECT_EQ(a.ay, anchor / 3 - 1);
            const ViewTransform t = viewTransform(p, width, height, 0, shiftX, shiftY, 0, anchor, false, flipY);
            if (a.ax == -1) {
                EXPECT_NEAR(planePoint(t, shiftX, 0).x, -e.xmax, 1e-5);
            }
            if (a.ax == 1) {
                EXPECT_NEAR(planePoint(t, width + shiftX, 0).x, e.xmax, 1e-5);
            }
            // ay = -1: y = ymax on the edge toward which plane y grows; ay = +1: y = -ymax on the other.
            const double growEdge = flipY ? -shiftY : height + shiftY;
            const double otherEdge = flipY ? height - shiftY : shiftY;
            if (a.ay == -1) {
                EXPECT_NEAR(planePoint(t, 0, growEdge).y, e.ymax, 1e-5);
            }
            if (a.ay == 1) {
                EXPECT_NEAR(planePoint(t, 0, otherEdge).y, -e.ymax, 1e-5);
            }
        }
    }
    // With inside, ax = -1 pins x = +xmax at the left edge.
    const ViewTransform t = viewTransform(p, width, height, 0, shiftX, 0, 0, 3, true, false);
    EXPECT_NEAR(planePoint(t, shiftX, 0).x, e.xmax, 1e-5);
    // Out-of-range anchors are the centre.
    EXPECT_EQ(anchorComponents(9).ax, 0);
    EXPECT_EQ(anchorComponents(-1).ay, 0);
}

// ---- Rotations

TEST(Rotation, OrientationMatrix) {
    expectMatrixNear(rotationMatrix(0, 0, 0), identityMatrix(), 0);
    const Matrix3 id = rotationMatrix(0.0, 0.0, 0.0);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(id.columns[j].x, j == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(id.columns[j].y, j == 1 ? 1.0f : 0.0f);
        EXPECT_EQ(id.columns[j].z, j == 2 ? 1.0f : 0.0f);
    }
    // The centre column is the viewpoint; azimuth 90 (passed negated) puts north on the plane's
    // left and east up.
    const double lat = 30 * degreesToRadians, lon = 60 * degreesToRadians;
    const Matrix3 r = rotationMatrix(lat, lon, -90 * degreesToRadians);
    const Vector3 centre = fromLatLon(30, 60);
    const Vector3 east{static_cast<float>(-std::sin(lon)), static_cast<float>(std::cos(lon)), 0};
    const Vector3 north{static_cast<float>(-std::sin(lat) * std::cos(lon)),
                        static_cast<float>(-std::sin(lat) * std::sin(lon)), static_cast<float>(std::cos(lat))};
    expectNear({r.columns[0].x, r.columns[0].y, r.columns[0].z}, centre, 1e-6f);
    expectNear({r.columns[1].x, r.columns[1].y, r.columns[1].z}, north * -1.0f, 1e-6f);
    expectNear({r.columns[2].x, r.columns[2].y, r.columns[2].z}, east, 1e-6f);
}

TEST(Rotation, VectorAndMatrixRoundTrips) {
    EXPECT_TRUE(isOffMap(rotationVector(identityMatrix())));
    expectMatrixNear(rotationMatrix(Vector3{0, 0, 0}), identityMatrix(), 0);

    // Orientations all over the sphere, including turns close to and at a half-turn.
    struct Case {
        double lat, lon, az;  // degrees
    };
    const Case cases[] = {{10, 20, 30},  {-45, 170, -80}, {80, -100, 179}, {0, 180, 0},
                          {0, 0, 180},   {0, 179.9, 0},   {-30, -120, 45}, {89, 90, -170}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lon) + " " + std::to_string(c.az));
        const Matrix3 r = rotationMatrix(c.lat * degreesToRadians, c.lon * degreesToRadians, -c.az * degreesToRadians);
        const Vector3 w = rotationVector(r);
        EXPECT_LE(std::sqrt(kernels::dot(w, w)), pi + 1e-6);
        expectMatrixNear(rotationMatrix(w), r, 2e-6f);
    }
    // An exact half-turn about z (longitude 180) keeps its angle: it is not the identity.
    const Vector3 half = rotationVector(rotationMatrix(0, pi, 0));
    EXPECT_NEAR(std::fabs(half.z), pi, 1e-5);
    EXPECT_NEAR(half.x, 0, 1e-6);
    EXPECT_NEAR(half.y, 0, 1e-6);

    // rotationVector inverts rotationMatrix(vector) below a half-turn.
    const Vector3 ws[] = {{0.1f, -0.2f, 0.3f}, {1.5f, 0.5f, -1}, {0, 0, 3.1f}, {-2, 1, 1.5f}};
    for (Vector3 w : ws)
        expectNear(rotationVector(rotationMatrix(w)), w, 2e-5f);
}

TEST(Rotation, Unwrap) {
    const Vector3 zero{0, 0, 0};
    expectNear(unwrapRotation(zero, {5, 6, 7}), zero, 0);
    // Already nearest: unchanged.
    expectNear(unwrapRotation({0, 0, 1}, {0, 0, 1.2f}), {0, 0, 1}, 0);
    // One whole turn toward the reference.
    expectNear(unwrapRotation({0, 0, 1}, {0, 0, 7}), {0, 0, 1 + 6.2831855f}, 1e-5f);
    // A turn of 3 rad unwrapped toward -3 becomes 3 - 2 pi: the same rotation, the short way.
    const Vector3 w{0, 3, 0};
    const Vector3 u = unwrapRotation(w, {0, -3, 0});
    EXPECT_NEAR(u.y, 3 - 2 * pi, 1e-5);
    expectMatrixNear(rotationMatrix(u), rotationMatrix(w), 2e-6f);
}

// ---- Pointer chain

TEST(PointerDirection, CentreOffMapAndBrokenRotation) {
    const double w = 400, h = 300;
    for (Projection p : allProjections) {
        SCOPED_TRACE(name(p));
        const ViewTransform t = viewTransform(p, w, h, 0, 0, 0, 0.1, 4, false, false);
        const std::optional<Direction> d = pointerDirection(p, t, identityMatrix(), w / 2, h / 2);
        ASSERT_TRUE(d.has_value());
        if (p == Projection::werner) {
            EXPECT_NEAR(d->theta, 1.111983413, 1e-6);  // latitude 26.29
        } else {
            EXPECT_NEAR(d->theta, pi / 2, 1e-6);
        }
        EXPECT_NEAR(d->phi, 0, 1e-6);
        // A rotation turns the picked direction with it.
        const Matrix3 r = rotationMatrix(0, 90 * degreesToRadians, 0);
        const std::optional<Direction> turned = pointerDirection(p, t, r, w / 2, h / 2);
        ASSERT_TRUE(turned.has_value());
        EXPECT_NEAR(turned->phi, pi / 2, 1e-6);
        // A NaN rotation never yields an angle.
        Matrix3 broken = identityMatrix();
        broken.columns[0].x = std::numeric_limits<float>::quiet_NaN();
        EXPECT_FALSE(pointerDirection(p, t, broken, w / 2, h / 2).has_value());
    }
    // The corner of the target is off every bounded figure.
    const ViewTransform t = viewTransform(Projection::mollweide, w, h, 0, 0, 0, 0.1, 4, false, false);
    EXPECT_FALSE(pointerDirection(Projection::mollweide, t, identityMatrix(), 1, 1).has_value());
}

}  // namespace
}  // namespace orbelle::render
