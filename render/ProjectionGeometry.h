// The CPU side of the map view's geometry: projection extents and inverses, the view transform,
// orientation matrices and rotation vectors, and the pointer chain from a device-pixel position
// to a sky direction, on the formulas of render/kernels/geometry.h that the kernels use too.
#pragma once

#include "data/Preference.h"
#include "render/kernels/geometry.h"

#include <optional>

namespace orbelle::render {

using data::Projection;

// Single-precision vectors and matrices, laid out as the kernels receive them.
using Vector3 = kernels::float3;            // a direction, or a rotation vector (axis times angle, radians)
using Matrix3 = kernels::Rotation;          // three columns of four floats, the fourth lane padding
using ViewTransform = kernels::ViewTransform;  // target pixel -> plane point

inline constexpr double degreesToRadians = 0.017453292519943295;
inline constexpr double radiansToDegrees = 57.29577951308232;

// Half-width and half-height of a projection's figure, in plane units.
struct Extent {
    double xmax;
    double ymax;
};
Extent extent(Projection projection);

// The vector inverse() gives for a plane point outside the figure; test with isOffMap.
inline constexpr Vector3 offMap{0, 0, 0};
bool isOffMap(Vector3 v);

// Plane point (x, y) -> unit vector in the view frame (+x the view centre, +y the plane's
// right, +z its top), or offMap. Computed in double precision, returned in single.
Vector3 inverse(Projection projection, double x, double y);

// anchor 0...8 names a cell of a 3 x 3 grid: ax = anchor mod 3 - 1, ay = anchor div 3 - 1.
struct AnchorComponents {
    int ax;
    int ay;
};
// Anchors outside 0...8 are taken as 4, the centre.
AnchorComponents anchorComponents(int anchor);

// The view transform of a target of width x height pixels (device pixels for the screen).
// magnification is the zoom exponent (2^magnification), shifts are in target pixels, padding
// is the margin as a fraction of the figure's extent on each side; inside mirrors left and
// right; flipY makes plane y grow with the row index downward (first row at the top).
ViewTransform viewTransform(Projection projection, double width, double height, double magnification,
                            double shiftX, double shiftY, double padding, int anchor, bool inside, bool flipY);

// Plane point of a target position, in single precision as in the kernels.
kernels::float2 planePoint(const ViewTransform& transform, double px, double py);

Matrix3 identityMatrix();
// sky = rotation * view, in single precision.
Vector3 apply(const Matrix3& rotation, Vector3 v);
// a * b.
Matrix3 multiply(const Matrix3& a, const Matrix3& b);

// The orientation whose view centre is at (latitude, longitude) and whose plane top is
// turned by azimuth from north toward east. All three in radians; the map view passes
// -azimuth. Columns: the centre, the plane's right, the plane's top, as sky vectors.
Matrix3 rotationMatrix(double latitude, double longitude, double azimuth);
// The rotation vector (axis times angle in radians, angle in [0, pi]) of a rotation matrix.
Vector3 rotationVector(const Matrix3& rotation);
// The rotation matrix of a rotation vector (Rodrigues' formula).
Matrix3 rotationMatrix(Vector3 vector);
// w moved by whole turns along its own axis to lie as near to `toward` as whole turns allow.
Vector3 unwrapRotation(Vector3 w, Vector3 toward);

// HEALPix angles in radians: colatitude theta in [0, pi], longitude phi in (-pi, pi].
struct Direction {
    double theta;
    double phi;
};

// The sky direction at position (bx, by) of a target (device pixels, as the transform was made
// for), seen through `transform` and `rotation`; nothing when the position is off the figure or
// the result would not be a finite direction. The kernels evaluate the same chain at each
// texel's centre (column + 0.5, row + 0.5); a pointer position is used as it comes.
std::optional<Direction> pointerDirection(Projection projection, const ViewTransform& transform,
                                          const Matrix3& rotation, double bx, double by);

}  // namespace orbelle::render
