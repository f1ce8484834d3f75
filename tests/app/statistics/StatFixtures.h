// Quantile arrays for the statistics tests: literal ones, the uniform grid, and
// the samples of a real map (the sample map read and analysed like any file).
#pragma once

#include "data/HpxFile.h"
#include "data/Map.h"
#include "tests/support/FitsFixture.h"
#include "tools/SampleMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orbelle::app::testing_stat {

inline data::SamplesRef samples(std::vector<double> q) {
    return std::make_shared<const data::Samples>(std::move(q));
}

// q[i] = i / (n - 1).
inline data::SamplesRef uniform(std::size_t n) {
    std::vector<double> q(n);
    for (std::size_t i = 0; i < n; ++i) q[i] = static_cast<double>(i) / static_cast<double>(n - 1);
    return samples(std::move(q));
}

// The quantile samples of the sample map's I_STOKES column (nside 32, seed 1);
// null when the map cannot be written or read.
inline data::SamplesRef sampleMapCdf() {
    testsupport::TempDir dir;
    if (!tools::writeSampleMap(dir / "sample.fits", 32, 1).empty())
        return nullptr;
    ::testing::internal::CaptureStdout();  // the reader's summary line
    std::optional<data::HpxFile> file = data::HpxFile::init((dir / "sample.fits").string());
    ::testing::internal::GetCapturedStdout();
    if (!file || file->map.empty())
        return nullptr;
    file->map[0]->index();
    return file->map[0]->cdf();
}

}  // namespace orbelle::app::testing_stat
