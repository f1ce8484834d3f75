// Direct column reads against CFITSIO's: for a table of files (types, orderings,
// repeat counts, scaling, a heap, negation), every read size gives the
// maps and ranges that ffgcv and the copy members give, bit for bit; files the
// direct path does not serve are left to CFITSIO, and a file that shrinks is not
// read past.
#include "data/ColumnRead.h"

#include "data/FitsFile.h"
#include "data/HpxFile.h"
#include "tests/support/FitsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace orbelle::data {
namespace {

using testsupport::FitsFixture;
using testsupport::FixtureColumn;
using testsupport::Keyword;
using testsupport::npixOf;
using testsupport::record;
using testsupport::RecordEdit;
using testsupport::TempDir;

// Writes small FITS tables to a temporary directory, reads them through CFITSIO with HpxFile and
// again through readColumnsDirect, and compares pixels and ranges byte by byte. awkward and
// asFloats make the column values, layoutOf gathers what both readers need from the header, and
// expectSameAsCfitsio compares the two for one file. The remaining tests check one scaled result
// worked out by hand, files that must come back as unsupported, and a file cut short while it is
// open.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// n values with the awkward ones in: NaN, infinities, the HEALPix bad value, both
// zeros, a value that does not fit in 32 bits.
std::vector<double> awkward(std::int64_t n, double start) {
    std::vector<double> values(static_cast<std::size_t>(n));
    // With start 1 the ramp runs -2, -1.63, -1.26 and so on. Steps of 0.37 have no exact binary
    // form, so rounding differences between the two readers would show.
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = start + 0.37 * static_cast<double>(k) - 3.0;
    const double special[] = {nan, inf, -inf, -1.6375e30, 0.0, -0.0, 1e300, 1.0 / 3.0};
    // The special values land at indices 1, 6, 11 and on to 36, so index 0 stays an ordinary
    // number and a column of 48 values holds all eight.
    for (std::size_t k = 0; k < std::size(special) && 5 * k < values.size(); ++k) values[5 * k + 1] = special[k];
    return values;
}

std::vector<float> asFloats(const std::vector<double>& values) {
    // E columns are narrowed here, before the file is written. D columns keep their doubles, which
    // leaves the narrowing to float to the readers under test.
    return std::vector<float>(values.begin(), values.end());
}

// Header facts shared by the two read paths: naxis2 and metadata go to HpxFile::readColumns,
// formats to readColumnsDirect. Both vectors hold one entry per table column, in column order.
struct Layout {
    std::int64_t nside;
    std::int64_t naxis2;
    std::vector<std::optional<MapCards>> metadata;
    std::vector<ColumnFormat> formats;
};

Layout layoutOf(FitsFile& file) {
    Layout layout;
    LONGLONG nside = 0, naxis2 = 0, tfields = 0;
    int status = 0;
    ffgkyjj(file.get(), "NSIDE", &nside, nullptr, &status);
    ffgkyjj(file.get(), "NAXIS2", &naxis2, nullptr, &status);
    ffgkyjj(file.get(), "TFIELDS", &tfields, nullptr, &status);
    // CFITSIO calls do nothing once status is non-zero, so one check covers all three reads. It is
    // an EXPECT because gtest's ASSERT macros need a function returning void.
    EXPECT_EQ(status, 0);
    layout.nside = nside;
    layout.naxis2 = naxis2;
    // FITS numbers columns from 1, so column n ends up at index n - 1 of both vectors.
    for (int n = 1; n <= tfields; ++n) {
        layout.metadata.push_back(HpxFile::readColumnCards(file, n));
        const FitsType& tform = layout.metadata.back()->at(MapCard::format);
        // Relies on each column having a string format card that parseFormat accepts, which the
        // fixtures here provide.
        layout.formats.push_back(*HpxFile::parseFormat(*tform.asString()));
    }
    return layout;
}

// Comparing bytes lets a NaN match an identical NaN and tells -0 from +0; operator== would do
// neither.
bool sameBits(const float* a, const float* b, std::int64_t n) {
    return std::memcmp(a, b, static_cast<std::size_t>(n) * sizeof(float)) == 0;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Reads `path` through CFITSIO and the copy members, then directly with each read
// size, and expects the direct reads to be served and to agree bit for bit.
void expectSameAsCfitsio(const std::filesystem::path& path, bool ring, const std::vector<bool>& negate) {
    FitsFile reference;
    ASSERT_EQ(reference.openTable(path), 0);
    const Layout layout = layoutOf(reference);
    const std::int64_t npix = npixOf(layout.nside);
    std::optional<std::vector<ColumnBuffer>> buffers = HpxFile::readColumns(
        reference, npix, static_cast<std::int64_t>(layout.formats.size()), layout.naxis2, layout.metadata);
    ASSERT_TRUE(buffers);
    std::vector<std::shared_ptr<CpuMap>> maps;
    for (std::size_t j = 0; j < buffers->size(); ++j) {
        // makeMap applies the ordering and the negation to the raw buffer, so the finished map is
        // the reference for the direct blocks. negate needs an entry for each column.
        maps.push_back(HpxFile::makeMap((*buffers)[j], layout.nside, FitsType::string(ring ? "RING" : "NESTED"),
                                        negate[j]));
        ASSERT_TRUE(maps.back());
    }

    // One row per read gives the most boundaries. Three leaves a remainder on the four-row 1024E
    // table, and 1000 is more rows than any table here has.
    for (std::int64_t rowsPerRead : {0, 1, 3, 1000}) {
        SCOPED_TRACE("rows per read " + std::to_string(rowsPerRead));
        // The file is opened afresh for each read size, so no position or buffer from an earlier
        // read can influence the next.
        FitsFile file;
        ASSERT_EQ(file.openTable(path), 0);
        const DirectColumns direct = readColumnsDirect(file, layout.nside, ring, layout.formats, negate, rowsPerRead);
        // Without this check a reader that declined the file would go on to the block comparisons
        // with nothing to compare.
        ASSERT_EQ(direct.outcome, DirectColumns::Outcome::read);
        ASSERT_EQ(direct.blocks.size(), maps.size());
        for (std::size_t j = 0; j < maps.size(); ++j) {
            SCOPED_TRACE("column " + std::to_string(j));
            EXPECT_TRUE(sameBits(direct.blocks[j].get(), maps[j]->ptr(), npix));
            EXPECT_TRUE(sameBits(direct.ranges[j].min, maps[j]->min()))
                << direct.ranges[j].min << " " << maps[j]->min();
            EXPECT_TRUE(sameBits(direct.ranges[j].max, maps[j]->max()))
                << direct.ranges[j].max << " " << maps[j]->max();
        }
    }
}

// A raw header record for a keyword the fixture wrote as a placeholder, so that
// CFITSIO never scales the values while writing them.
RecordEdit raw(const std::string& placeholder, const std::string& name, const std::string& value) {
    std::string text = name;
    text.resize(8, ' ');
    // The value is right-justified to end in column 30, as in fixed-format FITS: "TSCAL1" padded
    // to 8, "= ", then 17 spaces and "0.1". The min keeps the unsigned subtraction from wrapping
    // for values longer than 20 characters.
    return {placeholder, text + "= " + std::string(20 - std::min<std::size_t>(20, value.size()), ' ') + value};
}

TEST(ColumnRead, AgreesWithCfitsioOnEveryLayout) {
    TempDir dir;
    struct Case {
        const char* what;
        std::int64_t nside;
        bool ring;
        // A column carries its values either as doubles (fourth member) or as floats (fifth),
        // matching its D or E format; the other stays empty.
        std::vector<FixtureColumn> columns;
        std::vector<bool> negate;
        std::vector<Keyword> keywords = {};
        std::vector<RecordEdit> edits = {};
    };
    const std::int64_t n4 = npixOf(4);
    const std::int64_t n16 = npixOf(16);
    // The two zeros compare equal, so which one ends up as the minimum or maximum depends on the
    // order pixels are visited. Only the bit comparison of the ranges notices.
    std::vector<float> minusZeroFirst(48, 0.0f);
    minusZeroFirst[0] = -0.0f;
    // With repeats 5, 1 and 7, the 192 pixels end in row 39 (after 190 values), row 192 and row 28
    // (after 189), so the columns finish at different rows and two of them mid-row. The heap case
    // writes 96 rows of 8 bytes, then declares 48 rows and a 384-byte heap, which leaves the total
    // data size unchanged.
    const std::vector<Case> cases = {
        {"E, RING", 4, true, {{"I", "", "E", {}, asFloats(awkward(n4, 1))}}, {false}},
        {"E, NESTED", 4, false, {{"I", "", "E", {}, asFloats(awkward(n4, 1))}}, {false}},
        {"D, RING, negated", 4, true, {{"U", "", "D", awkward(n4, -2), {}}}, {true}},
        {"E and D, NESTED, second negated", 4, false,
         {{"I", "", "E", {}, asFloats(awkward(n4, 5))}, {"U", "", "D", awkward(n4, -2), {}}}, {false, true}},
        {"E, D and E, RING", 4, true,
         {{"I", "", "D", awkward(n4, 5), {}}, {"Q", "", "E", {}, asFloats(awkward(n4, 0))},
          {"U", "", "E", {}, asFloats(awkward(n4, 9))}},
         {false, false, true}},
        {"1024E, RING, one row more than needed", 16, true,
         {{"I", "", "1024E", {}, asFloats(awkward(n16 + 1024, 1))}, {"Q", "", "1024E", {}, asFloats(awkward(n16, 2))}},
         {false, false}},
        {"1024E, NESTED", 16, false, {{"I", "", "1024E", {}, asFloats(awkward(n16, 1))}}, {false}},
        {"repeats 5, 1 and 7 not dividing npix, RING", 4, true,
         {{"I", "", "5E", {}, asFloats(awkward(n4 + 2, 1))}, {"Q", "", "D", awkward(n4 + 100, 3), {}},
          {"U", "", "7D", awkward(n4 + 3, 3), {}}},
         {false, false, true}},
        // RING order meets the -0 first, NESTED order a +0.
        {"only zeros, both signs, RING", 2, true,
         {{"I", "", "E", {}, minusZeroFirst}, {"Q", "", "E", {}, std::vector<float>(48, nan)}},
         {false, true}},
        {"scaled E and D", 4, true,
         {{"I", "", "E", {}, asFloats(awkward(n4, 1))}, {"Q", "", "D", awkward(n4, 2), {}}},
         {false, true},
         {{"PLACE1", std::int64_t{0}}, {"PLACE2", std::int64_t{0}}, {"PLACE3", std::int64_t{0}},
          {"PLACE4", std::int64_t{0}}},
         {raw("PLACE1", "TSCAL1", "0.1"), raw("PLACE2", "TZERO1", "-3.7"), raw("PLACE3", "TSCAL2", "1.0E-3"),
          raw("PLACE4", "TZERO2", "1.0E+30")}},
        {"unit scale with a zero offset keeps signed zeros", 4, false,
         {{"I", "", "E", {}, asFloats(awkward(n4, 1))}}, {false}, {{"PLACE1", std::int64_t{0}}},
         {raw("PLACE1", "TSCAL1", "1.0")}},
        // The last npix rows become a heap after the table.
        {"a heap after the table", 2, true, {{"I", "", "D", awkward(2 * npixOf(2), 1), {}}}, {false}, {},
         {{"NAXIS2", record("NAXIS2", npixOf(2))}, {"PCOUNT", record("PCOUNT", 8 * npixOf(2))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitsFixture fixture;
        fixture.nside = c.nside;
        fixture.ordering = c.ring ? "RING" : "NESTED";
        fixture.columns = c.columns;
        fixture.keywords = c.keywords;
        fixture.edits = c.edits;
        expectSameAsCfitsio(fixture.write(dir / "case.fits"), c.ring, c.negate);
    }
}

TEST(ColumnRead, ScalingIsApplied) {
    // Guards the comparison above: the scaled case does differ from the raw values.
    TempDir dir;
    FitsFixture fixture;
    fixture.nside = 1;
    fixture.ordering = "NESTED";
    fixture.columns = {{"I", "", "E", {}, std::vector<float>(12, 2.0f)}};
    fixture.keywords = {{"PLACE1", std::int64_t{0}}, {"PLACE2", std::int64_t{0}}};
    // Each stored 2.0 becomes 2.0 * 0.5 - 3.0 = -2.0. All these numbers are exact in binary, so
    // the checks below can use plain equality.
    fixture.edits = {raw("PLACE1", "TSCAL1", "0.5"), raw("PLACE2", "TZERO1", "-3.0")};
    FitsFile file;
    ASSERT_EQ(file.openTable(fixture.write(dir / "scaled.fits")), 0);
    const DirectColumns direct = readColumnsDirect(file, 1, false, layoutOf(file).formats, {false});
    ASSERT_EQ(direct.outcome, DirectColumns::Outcome::read);
    EXPECT_EQ(direct.blocks[0][11], -2.0f);
    EXPECT_EQ(direct.ranges[0].min, -2.0);
}

TEST(ColumnRead, LeavesOtherFilesToCfitsio) {
    TempDir dir;
    struct Case {
        const char* what;
        bool gzip;
        std::optional<std::uintmax_t> truncateTo;
    };
    // The truncated length is two 2880-byte header blocks plus 48 four-byte floats, 5952 bytes:
    // every pixel is still there and only the padding of the last block is gone.
    const Case cases[] = {
        {"gzip-compressed", true, std::nullopt},
        // Not whole blocks: CFITSIO decides whether its block reads fail.
        {"short last block", false, 2 * 2880 + 48 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitsFixture fixture;
        fixture.nside = 2;
        fixture.columns = {{"I", "", "E", {}, asFloats(awkward(48, 1))}};
        fixture.gzip = c.gzip;
        fixture.truncateTo = c.truncateTo;
        FitsFile file;
        ASSERT_EQ(file.openTable(fixture.write(dir / "other.fits")), 0);
        // The header still reads through CFITSIO, so the unsupported outcome below comes from the
        // direct path declining the file, not from a failed open.
        const Layout layout = layoutOf(file);
        EXPECT_EQ(readColumnsDirect(file, 2, true, layout.formats, {false}).outcome,
                  DirectColumns::Outcome::unsupported);
    }
}

TEST(ColumnRead, AFileThatShrinksAfterOpeningIsNotReadPast) {
    TempDir dir;
    FitsFixture fixture;
    fixture.nside = 64;
    fixture.columns = {{"I", "", "1024E", {}, asFloats(awkward(npixOf(64), 1))}};
    const auto path = fixture.write(dir / "shrinking.fits");
    FitsFile file;
    ASSERT_EQ(file.openTable(path), 0);
    const Layout layout = layoutOf(file);
    // The layout was read beforehand and still promises 49152 floats in 48 rows. The 28800 data
    // bytes left hold 7200 of them, just over seven rows, and the length is still a whole number
    // of blocks.
    std::filesystem::resize_file(path, 2 * 2880 + 10 * 2880);
    // Any outcome but read is accepted, since the point is that no partial block is reported as
    // complete. The CFITSIO path must fail on the same file too.
    EXPECT_NE(readColumnsDirect(file, 64, true, layout.formats, {false}).outcome, DirectColumns::Outcome::read);
    EXPECT_FALSE(HpxFile::readColumns(file, npixOf(64), 1, layout.naxis2, layout.metadata));
}

}  // namespace
}  // namespace orbelle::data
