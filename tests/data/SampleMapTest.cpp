// The sample-map generator writes a deterministic I, Q, U map that the reader accepts.
#include "data/HpxFile.h"
#include "tests/support/FitsFixture.h"
#include "tools/SampleMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace orbelle::data {
namespace {

// Writes small maps into a temporary directory and judges them from both ends: by the raw bytes on
// disk and by what HpxFile makes of them. One test compares whole files for equal and different
// last arguments, then opens one and checks its header, columns and values. The other asks for
// sizes that have to be refused and looks for leftovers on disk.
std::vector<char> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST(SampleMap, IsDeterministicAndReadable) {
    testsupport::TempDir dir;
    ASSERT_EQ(tools::writeSampleMap(dir / "a.fits", 32, 5), "");
    ASSERT_EQ(tools::writeSampleMap(dir / "b.fits", 32, 5), "");
    ASSERT_EQ(tools::writeSampleMap(dir / "c.fits", 32, 6), "");
    EXPECT_EQ(bytesOf(dir / "a.fits"), bytesOf(dir / "b.fits"));
    EXPECT_NE(bytesOf(dir / "a.fits"), bytesOf(dir / "c.fits"));

    testing::internal::CaptureStdout();
    const std::optional<HpxFile> file = HpxFile::init((dir / "a.fits").string());
    // Fetching the text also ends the capture, so it comes before ASSERT_TRUE, which would leave
    // the test early on failure.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Full sky map, nside = 32, nmaps = 3\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->card->at(HpxCard::ordering), FitsType::string("RING"));
    const char* names[] = {"I_STOKES", "Q_STOKES", "U_STOKES"};
    for (std::size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(names[j]);
        EXPECT_EQ(file->list[j].name, names[j]);
        EXPECT_EQ(file->list[j].unit, "K_CMB");
        const CpuMap& map = *file->map[j];
        std::int64_t nan = 0;
        for (std::int64_t i = 0; i < map.npix(); ++i) nan += std::isnan(map.ptr()[i]);
        EXPECT_GT(nan, 0);
        // With 12 * 32 * 32 = 12288 pixels the limit is 614.
        EXPECT_LT(nan, map.npix() / 20);
        EXPECT_LT(map.min(), map.max());
        EXPECT_GT(map.min(), -0.1);  // kelvin: millikelvin structure on a dipole
        EXPECT_LT(map.max(), 0.1);
    }
    EXPECT_EQ(file->channel, (std::map<DataSource, std::int64_t>{
                                 {DataSource::i, 0}, {DataSource::q, 1}, {DataSource::u, 2}}));
}

TEST(SampleMap, RejectsNsidesTheReaderCannotHold) {
    testsupport::TempDir dir;
    // 3 is no power of two; 16384 would mean 3221225472 pixels, more than a signed 32-bit index
    // can number.
    for (std::int64_t nside : {0, 3, 16384}) {
        SCOPED_TRACE(nside);
        EXPECT_NE(tools::writeSampleMap(dir / "x.fits", nside, 1), "");
        EXPECT_FALSE(std::filesystem::exists(dir / "x.fits"));
    }
}

}  // namespace
}  // namespace orbelle::data
