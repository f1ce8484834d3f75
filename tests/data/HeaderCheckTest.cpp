// Hostile headers: small files whose header values once crashed CFITSIO or made it
// allocate gigabytes. Each must be refused by the raw header check, and so by the
// reader, in a child process whose address space is capped.
#include "data/HeaderCheck.h"
#include "data/HpxFile.h"

#include "tests/support/FitsFixture.h"
#include "tests/support/MemoryLimit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace orbelle::data {
namespace {

using testsupport::ExtraHdu;
using testsupport::FitsFixture;
using testsupport::record;
using testsupport::TempDir;

struct HostileCase {
    const char* what;
    std::function<void(FitsFixture&)> change;
};

auto edit(const char* keyword, std::string text, int before = 0) {
    return [=](FitsFixture& f) { f.edits.push_back({keyword, text, before}); };
}

const std::string digits29 = "12345678901234567890123456789";

TEST(HeaderCheck, HostileHeadersAreRejectedWithoutCrashOrLargeAllocation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<HostileCase> cases = {
        {"NSIDE with 29 digits", edit("NSIDE", "NSIDE   = " + digits29)},
        {"FIRSTPIX with 29 digits", edit("FIRSTPIX", "FIRSTPIX= " + digits29)},
        {"LASTPIX with 29 digits", edit("LASTPIX", "LASTPIX = " + digits29)},
        {"NAXIS2 with 29 digits", edit("NAXIS2", "NAXIS2  = " + digits29)},
        {"NSIDE with 29 digits, gzip", [](FitsFixture& f) {
             f.edits = {{"NSIDE", "NSIDE   = " + digits29}};
             f.gzip = true;
         }},
        {"NSIDE with 29 digits, bzip2", [](FitsFixture& f) {
             f.edits = {{"NSIDE", "NSIDE   = " + digits29}};
             f.bzip2 = true;
         }},
        // Found by fuzzing: CFITSIO allocates what the last four bytes of a gzip
        // file claim, 3 GB here.
        {"a gzip stream cut short, its last bytes claiming 3 GB", [](FitsFixture& f) {
             f.gzip = true;
             f.gzipClaim = 3057365665u;
         }},
        {"NSIDE a 60-character string", edit("NSIDE", "NSIDE   = '" + std::string(60, '1') + "'")},
        // Found by fuzzing: CFITSIO copies an unquoted column name into a buffer
        // sized for a quoted one.
        {"TTYPE1 unquoted, 70 characters", edit("TTYPE1", "TTYPE1  = " + std::string(70, 'A'))},
        {"TTYPE1 unquoted from column 10", edit("TTYPE1", "TTYPE1  =" + std::string(71, '\xff'))},
        {"NSIDE not a whole number", edit("NSIDE", "NSIDE   = 1.5")},
        {"a compressed image with ZTILE1 = 0 first", [](FitsFixture& f) {
             f.before = {ExtraHdu::compressedImage};
             f.edits = {{"ZTILE1", record("ZTILE1", 0), 1}};
         }},
        {"a compressed image first", [](FitsFixture& f) { f.before = {ExtraHdu::compressedImage}; }},
        {"TFIELDS = 1000", edit("TFIELDS", record("TFIELDS", 1000))},
        {"TFIELDS = 50000000", edit("TFIELDS", record("TFIELDS", 50000000))},
        {"TFIELDS = 2147483647", edit("TFIELDS", record("TFIELDS", 2147483647))},
        {"TFIELDS = 0", edit("TFIELDS", record("TFIELDS", 0))},
        {"NAXIS2 beyond the file", edit("NAXIS2", record("NAXIS2", 100000))},
        {"NAXIS1 beyond the file", edit("NAXIS1", record("NAXIS1", 1000000))},
        {"no END", edit("END", "")},
        {"an image's data beyond the file", [](FitsFixture& f) {
             f.before = {ExtraHdu::image};
             f.edits = {{"NAXIS2", record("NAXIS2", 1000000), 1}};
         }},
    };
    TempDir dir;
    std::vector<std::filesystem::path> paths;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        FitsFixture fixture;
        fixture.columns = {{"I_STOKES", "", "E", {}, std::vector<float>(12, 1.0f)}};
        cases[k].change(fixture);
        paths.push_back(fixture.write(dir / ("hostile" + std::to_string(k) + ".fits")));
    }
    // The unchanged file reads, so each case fails by its one change.
    FitsFixture plain;
    plain.columns = {{"I_STOKES", "", "E", {}, std::vector<float>(12, 1.0f)}};
    const auto plainPath = plain.write(dir / "plain.fits");
    ASSERT_TRUE(rawHeadersAreSound(plainPath));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(HpxFile::init(plainPath.string()));
    testing::internal::GetCapturedStdout();

    EXPECT_EXIT(
        {
            // 256 MB above what the process holds: far below what CFITSIO would
            // ask for, were the column counts above given to it.
            testsupport::limitAddressSpace(rlim_t{256} << 20);
            bool failed = false;
            for (std::size_t k = 0; k < cases.size(); ++k) {
                const bool sound = rawHeadersAreSound(paths[k]);
                testing::internal::CaptureStdout();
                const bool read = HpxFile::init(paths[k].string()).has_value();
                const std::string out = testing::internal::GetCapturedStdout();
                if (sound || read || !out.empty()) {
                    std::fprintf(stderr, "%s: %s%s%s\n", cases[k].what, sound ? "passed the check " : "",
                                 read ? "read " : "", out.c_str());
                    failed = true;
                }
            }
            // _Exit runs no destructors: the child removes its own copy of the fixtures.
            std::error_code ignored;
            std::filesystem::remove_all(dir.path(), ignored);
            std::_Exit(failed ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orbelle::data
