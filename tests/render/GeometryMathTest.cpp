// The kernels' own double-precision functions against the C library, and their HEALPix
// face maths against chealpix's ang2pix_nest at every nside up to 8192.
#include "render/kernels/geometry.h"
#include "render/kernels/healpix.h"

#include <chealpix.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace orbelle::kernels {
namespace {

constexpr double pi = 3.141592653589793;

TEST(GeometryMath, ElementaryFunctionsMatchTheCLibrary) {
    // The fixed seed makes the arguments repeat from run to run, so a failing bound can be
    // reproduced.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    double sinError = 0, cosError = 0, atanError = 0, asinError = 0, expm1Error = 0;
    for (int i = 0; i < 200000; ++i) {
        // The sine and cosine bounds are established for arguments within one turn either side of
        // zero, not for larger ones.
        const double x = unit(random) * 2 * pi;
        const dsincos sc = kd_sincos(x);
        sinError = std::max(sinError, std::fabs(sc.s - std::sin(x)));
        cosError = std::max(cosError, std::fabs(sc.c - std::cos(x)));

        // Both arguments over several scales, every quadrant.
        const double scale = std::pow(10.0, static_cast<int>(i % 9) - 4);
        // The scale runs through 1e-4 to 1e4 while b stays within 1, and both orders are tried
        // below, so the ratio of the arguments becomes very small as well as very large.
        const double a = unit(random) * scale, b = unit(random);
        atanError = std::max(atanError, std::fabs(kd_atan2(a, b) - std::atan2(a, b)));
        atanError = std::max(atanError, std::fabs(kd_atan2(b, a) - std::atan2(b, a)));

        const double y = unit(random);
        asinError = std::max(asinError, std::fabs(kd_asin(y) - std::asin(y)));

        // Odd rounds reach up to 40 in size and even rounds stay within 1e-4, where computing
        // exp(x) - 1 directly would lose most digits. The results span from tiny values to about
        // 2.4e17, hence a relative error here and absolute ones above.
        const double e = unit(random) * (i % 2 ? 40 : 1e-4);
        expm1Error = std::max(expm1Error, std::fabs(kd_expm1(e) - std::expm1(e)) / std::fabs(std::expm1(e)));
    }
    EXPECT_LE(sinError, 3e-16);
    EXPECT_LE(cosError, 3e-16);
    EXPECT_LE(atanError, 5e-16);
    EXPECT_LE(asinError, 5e-16);
    EXPECT_LE(expm1Error, 5e-14);

    // Special arguments.
    EXPECT_EQ(kd_atan2(0, 0), 0.0);
    // On the axes the results must equal the rounded constants exactly, with no tolerance.
    EXPECT_EQ(kd_atan2(1, 0), pi / 2);
    EXPECT_EQ(kd_atan2(-1, 0), -pi / 2);
    EXPECT_EQ(kd_atan2(0, -1), pi);
    EXPECT_EQ(kd_asin(1), pi / 2);
    EXPECT_EQ(kd_asin(-1), -pi / 2);
    EXPECT_EQ(kd_sincos(0).s, 0.0);
    EXPECT_EQ(kd_sincos(0).c, 1.0);
    // The double pi is not quite the true one, so its sine is about 1.22e-16. A tolerance of 1e-25
    // asks for roughly nine correct digits of that remainder.
    EXPECT_NEAR(kd_sincos(pi).s, std::sin(pi), 1e-25);  // not 0: werner divides by it
}

// Numbers a pixel as face * nside * nside plus its place within the face. With nside 4, face 2 and
// x = y = 1 that is 32 + 3 = 35. The range checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::int64_t nestedPixel(float3 u, std::int64_t nside) {
    const face_xy f = healpix_face_xy(u, static_cast<uint>(nside));
    EXPECT_LT(f.face, 12u);
    EXPECT_LT(f.x, static_cast<uint>(nside));
    EXPECT_LT(f.y, static_cast<uint>(nside));
    return f.face * nside * nside + static_cast<std::int64_t>(xy2nest_in_face(f.x, f.y));
}

// The edge probes step 1e-11 beyond theta, which at a pole leaves the interval from 0 to pi that
// chealpix accepts, hence the clamp.
long chealpixPixel(long nside, double theta, double phi) {
    long p = -1;
    ang2pix_nest(nside, std::clamp(theta, 0.0, pi), phi, &p);
    return p;
}

// Directions as float vectors (what the kernels hold), in the angles the pointer path derives
// from them; a direction within 1e-11 rad of a pixel edge (where the two may round either
// way) is skipped.
TEST(GeometryMath, FaceMathsAgreesWithAng2pixNest) {
    std::mt19937_64 random(11);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<float3> directions;
    for (int i = 0; i < 6000; ++i) {
        // Three independent normal values give a direction without any preferred orientation once
        // normalised; the cases below then push some of them towards the difficult places.
        double x = normal(random), y = normal(random), z = normal(random);
        switch (i % 6) {
            case 1: z = (z > 0 ? 1 : -1) * 1e3 * (1 + unit(random)); break;  // polar caps, near the poles
            case 2: z = (z > 0 ? 1 : -1) * 1e6; break;                       // within 1e-6 of a pole
            case 3: {                                                        // near |z| = 2/3
                const double zz = (z > 0 ? 2.0 : -2.0) / 3 + (unit(random) - 0.5) * 1e-4;
                // Rescales x and y so that the vector already has length 1 with z at the chosen
                // height. |z| = 2/3 is where HEALPix changes from its equatorial to its polar
                // formula.
                const double r = std::sqrt(1 - zz * zz) / std::sqrt(x * x + y * y);
                x *= r, y *= r, z = zz;
                break;
            }
            case 4: y = (unit(random) - 0.5) * 1e-6; break;  // phi near 0 or pi
            default: break;
        }
        const double n = std::sqrt(x * x + y * y + z * z);
        directions.push_back(make_float3(static_cast<float>(x / n), static_cast<float>(y / n),
                                         static_cast<float>(z / n)));
    }
    directions.push_back(make_float3(0, 0, 1));
    directions.push_back(make_float3(0, 0, -1));
    directions.push_back(make_float3(1, 0, 0));
    directions.push_back(make_float3(-1, 0, 0));
    directions.push_back(make_float3(0, -1, 0));

    for (long nside = 1; nside <= 8192; nside *= 2) {
        SCOPED_TRACE("nside " + std::to_string(nside));
        int skipped = 0;
        for (const float3& u : directions) {
            // The angles come from the rounded float components, not from the doubles that
            // produced them, so both sides of the comparison see the same direction.
            const double ux = u.x, uy = u.y, uz = u.z;
            // atan2 keeps its accuracy near the poles, where an arc cosine of z would lose it.
            const double theta = std::atan2(std::sqrt(ux * ux + uy * uy), uz);
            const double phi = std::atan2(uy, ux);
            const long expected = chealpixPixel(nside, theta, phi);
            // A step in phi covers an arc of only sin(theta) times its size, so it is enlarged to
            // move 1e-11 rad on the sphere. The lower limit keeps the division finite at the north
            // pole, where the sine is 0.
            const double e = 1e-11, ephi = e / std::max(std::sin(theta), 1e-300);
            const bool nearEdge =
                chealpixPixel(nside, theta + e, phi) != expected || chealpixPixel(nside, theta - e, phi) != expected ||
                chealpixPixel(nside, theta, phi + ephi) != expected ||
                chealpixPixel(nside, theta, phi - ephi) != expected;
            if (nearEdge) {
                ++skipped;
                continue;
            }
            ASSERT_EQ(nestedPixel(u, nside), expected)
                << "u (" << u.x << ", " << u.y << ", " << u.z << ") theta " << theta << " phi " << phi;
        }
        // With 6005 directions fewer than 300 may be skipped at each nside, so the edge rule
        // cannot quietly empty the comparison.
        EXPECT_LT(skipped, static_cast<int>(directions.size()) / 20);
    }
}

}  // namespace
}  // namespace orbelle::kernels
