// The synthetic sky: every pixel's value is a pure function of its direction, its
// pixel number and the seed, so the threads that compute it cannot change the result.
#include "tools/SampleMap.h"

#include <chealpix.h>
#include <fitsio.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

namespace orbelle::tools {

namespace {

using Vec = std::array<double, 3>;

std::uint64_t mix(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Uniform in [0, 1) from a key.
double uniform(std::uint64_t key) { return static_cast<double>(mix(key) >> 11) * 0x1.0p-53; }

// A stream of uniform numbers for the few random choices made once per map.
struct Stream {
    std::uint64_t state;
    double next() { return uniform(state++); }
};

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec direction(double lonDeg, double latDeg) {
    const double l = lonDeg * std::numbers::pi / 180.0;
    const double b = latDeg * std::numbers::pi / 180.0;
    return {std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)};
}

Vec randomDirection(Stream& s) {
    const double z = 2.0 * s.next() - 1.0;
    const double phi = 2.0 * std::numbers::pi * s.next();
    const double r = std::sqrt(1.0 - z * z);
    return {r * std::cos(phi), r * std::sin(phi), z};
}

// Three values of lattice noise at an integer point, each about -1 ... 1: one
// multiply-xorshift hash, split in three.
struct Triple {
    double a, b, c;
};

constexpr std::uint64_t primeX = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t primeY = 0xc2b2ae3d27d4eb4full;
constexpr std::uint64_t primeZ = 0x165667b19e3779f9ull;

// The hash of lattice point (x, y, z) is finish(key + x primeX + y primeY + z primeZ).
inline Triple finish(std::uint64_t h) {
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    constexpr std::uint64_t mask = (std::uint64_t{1} << 21) - 1;
    // Through int32: a plain conversion, where uint64 -> double needs a fix-up.
    auto unit = [](std::uint64_t bits) {
        return static_cast<double>(static_cast<std::int32_t>(bits)) * 0x1.0p-20 - 1.0;
    };
    return {unit(h >> 43), unit((h >> 22) & mask), unit((h >> 1) & mask)};
}

inline Triple lerp(const Triple& p, const Triple& q, double t) {
    return {p.a + (q.a - p.a) * t, p.b + (q.b - p.b) * t, p.c + (q.c - p.c) * t};
}

// floor for the small arguments used here, without a library call.
inline double floorOf(double x) {
    const double t = static_cast<double>(static_cast<std::int64_t>(x));
    return t > x ? t - 1.0 : t;
}

// Value noise, smoothly interpolated between lattice points: three independent fields.
Triple valueNoise(double x, double y, double z, std::uint64_t key) {
    const double fx = floorOf(x), fy = floorOf(y), fz = floorOf(z);
    auto fade = [](double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); };
    const double u = fade(x - fx), v = fade(y - fy), w = fade(z - fz);
    const std::uint64_t h = key + static_cast<std::uint64_t>(static_cast<std::int64_t>(fx)) * primeX +
                            static_cast<std::uint64_t>(static_cast<std::int64_t>(fy)) * primeY +
                            static_cast<std::uint64_t>(static_cast<std::int64_t>(fz)) * primeZ;
    const Triple c00 = lerp(finish(h), finish(h + primeX), u);
    const Triple c10 = lerp(finish(h + primeY), finish(h + primeX + primeY), u);
    const Triple c01 = lerp(finish(h + primeZ), finish(h + primeX + primeZ), u);
    const Triple c11 = lerp(finish(h + primeY + primeZ), finish(h + primeX + primeY + primeZ), u);
    return lerp(lerp(c00, c10, v), lerp(c01, c11, v), w);
}

// Octaves of value noise on the sphere from `base` cycles per unit length upwards,
// each `slope` times the amplitude of the one before; normalised to an rms of about 1.
Triple fractal(const Vec& n, std::uint64_t key, double base, int octaves, double slope) {
    Triple total{0.0, 0.0, 0.0};
    double amplitude = 1.0, power = 0.0, frequency = base;
    for (int o = 0; o < octaves; ++o) {
        const double shift = 17.0 * o;  // decorrelates the octaves' lattices
        const Triple p = valueNoise(n[0] * frequency + shift, n[1] * frequency - shift,
                                  n[2] * frequency + 0.5 * shift, key + static_cast<std::uint64_t>(o) * 0x51ull);
        total.a += amplitude * p.a;
        total.b += amplitude * p.b;
        total.c += amplitude * p.c;
        power += amplitude * amplitude;
        amplitude *= slope;
        frequency *= 2.0;
    }
    const double scale = 1.0 / std::sqrt(power * 0.15);
    return {total.a * scale, total.b * scale, total.c * scale};
}

struct Source {
    Vec centre;
    double amplitude;     // K at the peak
    double inverseWidth;  // 1 / (2 sigma^2), sigma in radians
    double reach;         // cos of 4 sigma: no contribution beyond
    double polarisation;  // fraction polarised, with angle `angle`
    double angle;
};

struct Hole {
    Vec centre;
    double reach;  // cos of the radius
};

struct Sky {
    std::int64_t nside;
    std::uint64_t seed;
    int octaves;
    Vec dipole;
    std::vector<Source> sources;
    std::vector<Hole> holes;

    Sky(std::int64_t nside_, std::uint64_t seed_) : nside(nside_), seed(seed_) {
        // Fluctuations down to about two pixels: the finest octave has nside / 2 cycles.
        octaves = 1;
        while ((2 << octaves) <= nside / 2 && octaves < 12) ++octaves;
        dipole = direction(264.021, 48.253);
        Stream s{mix(seed ^ 0x5eedull)};
        const double pixel = std::sqrt(4.0 * std::numbers::pi / static_cast<double>(12 * nside * nside));
        for (int k = 0; k < 40; ++k) {
            Source src;
            src.centre = randomDirection(s);
            src.amplitude = 2e-4 * std::pow(50.0, s.next());  // 0.2 ... 10 mK
            const double sigma = std::max(1.5 * pixel, (0.15 + 0.85 * s.next()) * std::numbers::pi / 180.0);
            src.inverseWidth = 1.0 / (2.0 * sigma * sigma);
            src.reach = std::cos(std::min(4.0 * sigma, std::numbers::pi));
            src.polarisation = 0.1 * s.next();
            src.angle = std::numbers::pi * s.next();
            sources.push_back(src);
        }
        for (int k = 0; k < 3; ++k) {
            const double radius = (1.0 + 2.0 * s.next()) * std::numbers::pi / 180.0;
            holes.push_back({randomDirection(s), std::cos(radius)});
        }
    }

    // I, Q, U at RING pixel `pixel` in direction n (galactic coordinates).
    void evaluate(std::int64_t pixel, const Vec& n, float& i, float& q, float& u) const {
        for (const Hole& hole : holes) {
            if (dot(n, hole.centre) > hole.reach) {
                i = q = u = std::numeric_limits<float>::quiet_NaN();
                return;
            }
        }
        const auto key = static_cast<std::uint64_t>(pixel);
        if (uniform(mix(seed) ^ (key * 0x2545f4914f6cdd1dull)) < 1e-4) {
            i = q = u = std::numeric_limits<float>::quiet_NaN();
            return;
        }

        const double b = std::asin(std::clamp(n[2], -1.0, 1.0));
        const double l = std::atan2(n[1], n[0]);  // -pi ... pi, 0 toward the centre
        const double deg = 180.0 / std::numbers::pi;
        const double bDeg = b * deg, lDeg = l * deg;

        // Galactic emission: a thin disc brightest toward the centre, a broader
        // halo, both mottled by large-scale structure.
        // One fractal gives the emission's structure and the angle of its polarisation.
        const Triple large = fractal(n, seed + 100, 3.0, 5, 0.55);
        const double structure = 1.0 + 0.45 * large.a;
        const double disc = std::exp(-(bDeg * bDeg) / (2.0 * 3.0 * 3.0)) *
                            (0.25 + 0.75 * std::exp(-(lDeg * lDeg) / (2.0 * 45.0 * 45.0)));
        const double halo = 0.08 * std::exp(-std::fabs(bDeg) / 20.0);
        const double galaxy = 2.5e-3 * (disc + halo) * std::max(structure, 0.05);

        double compact = 0.0, sourceQ = 0.0, sourceU = 0.0;
        for (const Source& src : sources) {
            const double c = dot(n, src.centre);
            if (c <= src.reach) continue;
            const double r2 = 2.0 * (1.0 - c);  // chord length squared, ~ angle^2
            const double value = src.amplitude * std::exp(-r2 * src.inverseWidth);
            compact += value;
            sourceQ += value * src.polarisation * std::cos(2.0 * src.angle);
            sourceU += value * src.polarisation * std::sin(2.0 * src.angle);
        }

        // Fluctuations on every scale, for I, Q and U at once.
        const Triple fine = fractal(n, seed + 1, 2.0, octaves, 0.62);
        const double cmb = 7e-5 * fine.a;
        const double dipoleValue = 3.3621e-3 * dot(n, dipole);
        const double white = 2e-5 * (uniform(mix(seed + 7) ^ key) - 0.5) * 3.46;
        i = static_cast<float>(cmb + dipoleValue + galaxy + compact + white);

        // Polarised galactic emission: the field runs mostly along the plane, with
        // its angle stirred by large-scale turbulence.
        const double psi = 0.6 * large.b;
        const double polarised = 0.12 * galaxy;
        const double cmbQ = 3e-6 * fine.b;
        const double cmbU = 3e-6 * fine.c;
        const double whiteQ = 3e-5 * (uniform(mix(seed + 8) ^ key) - 0.5) * 3.46;
        const double whiteU = 3e-5 * (uniform(mix(seed + 9) ^ key) - 0.5) * 3.46;
        q = static_cast<float>(polarised * std::cos(2.0 * psi) + sourceQ + cmbQ + whiteQ);
        u = static_cast<float>(polarised * std::sin(2.0 * psi) + sourceU + cmbU + whiteU);
    }
};

std::string fitsError(const char* what, int status) {
    char text[FLEN_STATUS] = {};
    ffgerr(status, text);
    return std::string(what) + ": " + text;
}

}  // namespace

std::string writeSampleMap(const std::filesystem::path& path, std::int64_t nside, std::uint64_t seed) {
    if (nside < 1 || nside > 8192 || (nside & (nside - 1)) != 0)
        return "nside must be a power of two from 1 to 8192";
    const std::int64_t npix = 12 * nside * nside;
    const auto n = static_cast<std::size_t>(npix);
    std::unique_ptr<float[]> columns[3];
    for (auto& column : columns) {
        column.reset(new (std::nothrow) float[n]);
        if (!column) return "not enough memory for nside " + std::to_string(nside);
    }

    const Sky sky(nside, seed);
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, npix, 4096), [&](const auto& range) {
        for (std::int64_t p = range.begin(); p < range.end(); ++p) {
            Vec v;
            pix2vec_ring(static_cast<long>(nside), static_cast<long>(p), v.data());
            sky.evaluate(p, v, columns[0][p], columns[1][p], columns[2][p]);
        }
    });

    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    fitsfile* f = nullptr;
    int status = 0;
    // Literal name: brackets and the like in `path` are part of the file name.
    if (ffdkinit(&f, path.c_str(), &status) > 0) return fitsError("cannot create the file", status);

    const std::int64_t repeat = std::min<std::int64_t>(npix, 1024);
    const std::int64_t rows = npix / repeat;
    const std::string tform = std::to_string(repeat) + "E";
    char* ttype[] = {const_cast<char*>("I_STOKES"), const_cast<char*>("Q_STOKES"), const_cast<char*>("U_STOKES")};
    char* tforms[] = {const_cast<char*>(tform.c_str()), const_cast<char*>(tform.c_str()),
                      const_cast<char*>(tform.c_str())};
    char* tunit[] = {const_cast<char*>("K_CMB"), const_cast<char*>("K_CMB"), const_cast<char*>("K_CMB")};

    ffcrim(f, 8, 0, nullptr, &status);
    ffpcom(f, "Synthetic sky map: dipole, galactic plane, compact sources, fluctuations.", &status);
    ffcrtb(f, BINARY_TBL, rows, 3, ttype, tforms, tunit, "xtension", &status);
    ffpkys(f, "PIXTYPE", "HEALPIX", "HEALPIX pixelisation", &status);
    ffpkys(f, "ORDERING", "RING", "Pixel ordering scheme, either RING or NESTED", &status);
    ffpkyj(f, "NSIDE", nside, "Resolution parameter for HEALPIX", &status);
    ffpkyj(f, "FIRSTPIX", 0, "First pixel # (0 based)", &status);
    ffpkyj(f, "LASTPIX", npix - 1, "Last pixel # (0 based)", &status);
    ffpkys(f, "INDXSCHM", "IMPLICIT", "Indexing: IMPLICIT or EXPLICIT", &status);
    ffpkys(f, "OBJECT", "FULLSKY", "Sky coverage, either FULLSKY or PARTIAL", &status);
    ffpkys(f, "COORDSYS", "G", "Ecliptic, Galactic or Celestial (equatorial)", &status);
    ffpkyl(f, "POLAR", 1, "Polarisation included (True/False)", &status);
    ffpkys(f, "POLCCONV", "COSMO", "Coord. convention for polarisation (COSMO/IAU)", &status);
    ffpkys(f, "TEMPTYPE", "THERMO", "Temperature type", &status);
    ffpkye(f, "BAD_DATA", -1.6375e30f, 5, "Sentinel value given to bad pixels", &status);
    ffpkyj(f, "SEED", static_cast<LONGLONG>(seed & 0x7fffffffffffffffull), "Seed of the synthetic sky", &status);
    if (status > 0) {
        int closing = 0;
        ffclos(f, &closing);
        return fitsError("cannot write the header", status);
    }

    // Row chunks that fit CFITSIO's buffers, all columns per chunk.
    long chunk = 1;
    ffgrsz(f, &chunk, &status);
    chunk = std::max(chunk, 1L);
    for (std::int64_t row = 0; row < rows && status <= 0; row += chunk) {
        const std::int64_t count = std::min<std::int64_t>(chunk, rows - row) * repeat;
        for (int c = 0; c < 3 && status <= 0; ++c)
            ffpcl(f, TFLOAT, c + 1, row + 1, 1, count, columns[c].get() + row * repeat, &status);
    }
    int closing = 0;
    ffclos(f, &closing);
    if (status > 0) return fitsError("cannot write the columns", status);
    if (closing > 0) return fitsError("cannot close the file", closing);
    return {};
}

}  // namespace orbelle::tools
