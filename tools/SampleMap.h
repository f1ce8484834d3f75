// A synthetic full-sky I, Q, U map written as a HEALPix FITS table, for trying the
// application and for the benchmarks. The same nside and seed give the same file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace orbelle::tools {

// Writes `path` (replacing it): columns "I_STOKES", "Q_STOKES", "U_STOKES" in unit
// "K_CMB", RING order, 1024 elements per row (one row for nside below 16). The sky
// holds a dipole, a galactic-plane band, a few dozen compact sources, fluctuations
// on every scale down to a few pixels, and some NaN pixels. nside must be a power
// of two from 1 to 8192. Returns an empty string on success, else what failed.
std::string writeSampleMap(const std::filesystem::path& path, std::int64_t nside, std::uint64_t seed);

}  // namespace orbelle::tools
