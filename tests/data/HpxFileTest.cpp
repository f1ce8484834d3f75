// Reading HEALPix FITS tables: the accepted files with their maps, list and cards,
// every rejection with the exact standard output, and the file-name handling.
#include "data/HpxFile.h"

#include "tests/support/FitsFixture.h"
#include "tests/support/MemoryLimit.h"

#include <chealpix.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace orbelle::data {
namespace {

using testsupport::ExtraHdu;
using testsupport::FitsFixture;
using testsupport::FixtureColumn;
using testsupport::Keyword;
using testsupport::npixOf;
using testsupport::record;
using testsupport::RecordEdit;
using testsupport::TempDir;

// The file is empty when the reader rejected the input. Keeping the output beside it lets a test
// tell a silent rejection from one that comes after the map was announced.
struct Opened {
    std::optional<HpxFile> file;
    std::string out;  // what the reader wrote to standard output
};

// Runs the reader with standard output captured. Init prints while it works, so the capture starts
// before it and is collected only after it returned. GoogleTest allows one stdout capture at a
// time, so calls must not be nested.
Opened open(const std::string& url) {
    testing::internal::CaptureStdout();
    std::optional<HpxFile> file = HpxFile::init(url);
    return {std::move(file), testing::internal::GetCapturedStdout()};
}

// Builds the announcement for a full sky file. The tests compare whole strings, so the wording,
// the spacing and the final newline all count. nmaps is the number of columns in the table, for
// example 5 in the test with five columns.
std::string fullSkyLine(std::int64_t nside, std::int64_t nmaps) {
    return "Full sky map, nside = " + std::to_string(nside) + ", nmaps = " + std::to_string(nmaps) + "\n";
}

const std::string partialLine = "Partial sky map is not supported yet...\n";

// Returns start, start + step, and so on for n values. Each value is computed from its index
// rather than by repeated addition, so rounding does not build up: ramp(48, -1.5f, 0.25f) ends at
// exactly 10.25. With step 1 the index converts exactly up to 2^24, well above the 786432 values
// of the largest fixture here.
std::vector<float> ramp(std::int64_t n, float start = 0.0f, float step = 1.0f) {
    std::vector<float> values(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = start + step * static_cast<float>(k);
    return values;
}

// Copies the pixels out of the map, so the result can be compared as a vector and stays valid
// after the map is gone.
std::vector<float> valuesOf(const CpuMap& map) {
    return std::vector<float>(map.ptr(), map.ptr() + map.npix());
}

// Needed where the data hold NaN: with == a NaN differs from itself, so equal columns would look
// different. It is also stricter on zeros, as 0.0f and -0.0f have different bits. The size test
// comes first so that memcmp never reads past the shorter vector.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// One NESTED E column "I_STOKES" of nside 2 holding 0, 1, ..., 47.
FitsFixture nestedRamp() {
    FitsFixture fixture;
    fixture.nside = 2;
    fixture.ordering = "NESTED";
    // The fourth initialiser takes the values as doubles and the fifth as floats; a column fills
    // one of them or leaves both empty. 48 is 12 * nside * nside for nside 2, one value per pixel.
    fixture.columns = {{"I_STOKES", "K_CMB", "E", {}, ramp(48)}};
    return fixture;
}

class HpxFileTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a file name may be reused between
    // tests without one seeing the other's files.
    TempDir dir;
};

TEST_F(HpxFileTest, ReadsANestedFloatColumnBitForBit) {
    std::vector<float> values = ramp(48, -1.5f, 0.25f);
    // The two NaN check that the range skips them in the middle and at the start. Pixel 0 matters
    // most: a range seeded with the first value would be NaN from then on.
    values[7] = std::numeric_limits<float>::quiet_NaN();
    values[0] = std::numeric_limits<float>::quiet_NaN();
    FitsFixture fixture = nestedRamp();
    fixture.columns[0].floats = values;
    const auto path = fixture.write(dir / "nested.fits");

    const Opened opened = open(path.string());
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(opened.out, fullSkyLine(2, 1));
    const HpxFile& file = *opened.file;
    EXPECT_EQ(file.name, "nested.fits");
    EXPECT_EQ(file.url, path);
    EXPECT_EQ(file.nmaps, 1);
    ASSERT_EQ(file.map.size(), 1u);
    const CpuMap& map = *file.map[0];
    EXPECT_EQ(map.nside(), 2);
    EXPECT_TRUE(sameBits(valuesOf(map), values));
    EXPECT_EQ(map.min(), -1.5 + 0.25);  // pixel 0 is NaN
    // The last pixel is not NaN, so the maximum is the end of the ramp, 10.25. All these steps are
    // exact in float, which is why == on the double results is sound.
    EXPECT_EQ(map.max(), -1.5 + 0.25 * 47);

    ASSERT_EQ(file.list.size(), 1u);
    const MapData& data = file.list[0];
    EXPECT_EQ(data.id, map.id());
    EXPECT_EQ(data.file, "nested.fits");
    EXPECT_EQ(data.info, file.header);
    EXPECT_EQ(data.name, "I_STOKES");
    EXPECT_EQ(data.unit, "K_CMB");
    EXPECT_EQ(data.channel, 0);
    EXPECT_EQ(data.map, file.map[0]);
    // Maps a recognised source to its column index. The name I_STOKES counts as source i, and no
    // entry exists for sources the file lacks.
    EXPECT_EQ(file.channel, (std::map<DataSource, std::int64_t>{{DataSource::i, 0}}));

    ASSERT_EQ(file.metadata.size(), 1u);
    // The entry itself can be empty, so it is checked before it is dereferenced on the next
    // statement.
    ASSERT_TRUE(file.metadata[0]);
    EXPECT_EQ(*file.metadata[0], (MapCards{{MapCard::type, FitsType::string("I_STOKES")},
                                           {MapCard::unit, FitsType::string("K_CMB")},
                                           {MapCard::format, FitsType::string("E")}}));
}

TEST_F(HpxFileTest, CardsHoldTheHeaderValuesAndTheDefaults) {
    FitsFixture fixture = nestedRamp();
    // These two keywords are added so that the optional cards for them appear in the result with
    // the given values, next to the cards that are filled from defaults.
    fixture.keywords = {{"TEMPTYPE", std::string("THERMO")}, {"VECTOR", false}};
    // Without these two records the reader has to supply IMPLICIT and the standard bad-pixel value
    // itself.
    fixture.removed = {"BAD_DATA", "INDXSCHM"};
    const Opened opened = open(fixture.write(dir / "cards.fits").string());
    ASSERT_TRUE(opened.file);
    ASSERT_TRUE(opened.file->card);
    // The whole map is compared, so a surplus card fails as well as a missing one, and so does a
    // value of the wrong kind. The numbers follow from the fixture: one 4-byte float per row gives
    // NAXIS1 = 4, and 48 pixels give NAXIS2 = 48 and a last pixel of 47.
    const HpxCards expected = {
        {HpxCard::naxis, FitsType::int_(2)},
        {HpxCard::naxis1, FitsType::int_(4)},
        {HpxCard::naxis2, FitsType::int_(48)},
        {HpxCard::fields, FitsType::int_(1)},
        {HpxCard::healpix, FitsType::string("HEALPIX")},
        {HpxCard::indexing, FitsType::string("IMPLICIT")},  // default
        {HpxCard::ordering, FitsType::string("NESTED")},
        {HpxCard::nside, FitsType::int_(2)},
        {HpxCard::firstpix, FitsType::int_(0)},
        {HpxCard::lastpix, FitsType::int_(47)},
        {HpxCard::baddata, FitsType::float_(-1.6375e30f)},  // default
        {HpxCard::polar, FitsType::bool_(false)},           // default
        {HpxCard::polconv, FitsType::string("COSMO")},      // default
        {HpxCard::object, FitsType::string("FULLSKY")},
        {HpxCard::coords, FitsType::string("G")},
        {HpxCard::temptype, FitsType::string("THERMO")},
        {HpxCard::vector, FitsType::bool_(false)},
    };
    EXPECT_EQ(*opened.file->card, expected);
    std::uint32_t bits = 0;
    // Checks the default down to its bits. The comparison above only shows that it equals a
    // literal, whereas this pins the exact float that the literal must round to.
    const float bad = *opened.file->card->at(HpxCard::baddata).asFloat();
    std::memcpy(&bits, &bad, 4);
    EXPECT_EQ(bits, 0xF1A55862u);
}

// Equality never converts between kinds: the integer 2 and the double 2.0 differ, and a trailing
// blank in a string counts. Within a float it is numeric and not bitwise, so NaN differs from
// itself and the two zeros are equal. Card maps compared in the other tests rely on these rules.
TEST(FitsType, EqualsOnlyTheSameKindAndPayload) {
    EXPECT_EQ(FitsType::int_(2), FitsType::int_(2));
    EXPECT_NE(FitsType::int_(2), FitsType::double_(2.0));
    EXPECT_NE(FitsType::float_(2.0f), FitsType::double_(2.0));
    EXPECT_NE(FitsType::bool_(true), FitsType::int_(1));
    EXPECT_NE(FitsType::string("RING"), FitsType::string("RING "));
    EXPECT_NE(FitsType::float_(NAN), FitsType::float_(NAN));
    EXPECT_EQ(FitsType::float_(0.0f), FitsType::float_(-0.0f));
}

TEST_F(HpxFileTest, ReordersARingDoubleColumnIntoNestedOrder) {
    const std::int64_t nside = 4;
    const std::int64_t npix = npixOf(nside);
    FitsFixture fixture;
    fixture.nside = nside;
    fixture.ordering = "RING";
    std::vector<double> values(static_cast<std::size_t>(npix));
    // Adding a third makes the values inexact in both types, so the test sees whether each double
    // is rounded to the nearest float. The sequence rises with the ring index, which makes every
    // position distinguishable.
    for (std::int64_t k = 0; k < npix; ++k) values[k] = 1.0 / 3.0 + static_cast<double>(k);
    fixture.columns = {{"TEMPERATURE", "", "D", values, {}}};
    const Opened opened = open(fixture.write(dir / "ring.fits").string());
    ASSERT_TRUE(opened.file);
    const CpuMap& map = *opened.file->map[0];
    std::int64_t wrong = 0;
    for (std::int64_t i = 0; i < npix; ++i) {
        long ring = 0;
        // The map is indexed in nested order while the file is in ring order, so pixel i must hold
        // the value stored at its ring index. For nside 4, nested pixel 0 is ring pixel 74, so the
        // map must start with values[74].
        nest2ring(nside, i, &ring);
        // Mismatches are counted and asserted once after the loop, so a wrong ordering gives one
        // failure instead of up to 192.
        wrong += map.ptr()[i] != static_cast<float>(values[ring]);
    }
    EXPECT_EQ(wrong, 0);
    // Front and back are the extremes because the ramp rises. The range is that of the converted
    // floats, so the doubles are rounded to float before the comparison.
    EXPECT_EQ(map.min(), double(static_cast<float>(values.front())));
    EXPECT_EQ(map.max(), double(static_cast<float>(values.back())));
    EXPECT_EQ(opened.file->list[0].unit, "UNKNOWN");
}

// The sign flips only if three things hold together: POLAR is true, POLCCONV is exactly IAU, and
// the column name is recognised as U. Each row that expects no change breaks one of them, such as
// the lower-case iau or the name U_STOKES2.
TEST_F(HpxFileTest, NegatesOnlyTheUColumnsOfIauFiles) {
    struct Case {
        const char* what;
        std::vector<Keyword> keywords;
        const char* uName;
        bool negated;
    };
    const Case cases[] = {
        {"IAU", {{"POLAR", true}, {"POLCCONV", std::string("IAU")}}, "U_STOKES", true},
        {"IAU, column U", {{"POLAR", true}, {"POLCCONV", std::string("IAU")}}, "U", true},
        {"IAU, column title", {{"POLAR", true}, {"POLCCONV", std::string("IAU")}}, "Polarization U", true},
        {"IAU, unrecognised name", {{"POLAR", true}, {"POLCCONV", std::string("IAU")}}, "U_STOKES2", false},
        {"not polar", {{"POLAR", false}, {"POLCCONV", std::string("IAU")}}, "U_STOKES", false},
        {"COSMO", {{"POLAR", true}, {"POLCCONV", std::string("COSMO")}}, "U_STOKES", false},
        {"no POLCCONV", {{"POLAR", true}}, "U_STOKES", false},
        {"iau in lower case", {{"POLAR", true}, {"POLCCONV", std::string("iau")}}, "U_STOKES", false},
    };
    // Runs from -10 to 13.5, so it is not symmetric around zero and a missing sign change shows in
    // the range too. The ramp contains 0, which negates to -0.0f; the vectors are therefore
    // compared by value and not by bits.
    const std::vector<float> values = ramp(48, -10.0f, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitsFixture fixture = nestedRamp();
        // All three columns hold the same values, so any difference between the maps can come only
        // from the treatment of the column.
        fixture.columns = {{"I_STOKES", "", "E", {}, values},
                           {"Q_STOKES", "", "E", {}, values},
                           {c.uName, "", "E", {}, values}};
        fixture.keywords = c.keywords;
        const Opened opened = open(fixture.write(dir / "iau.fits").string());
        ASSERT_TRUE(opened.file);
        const auto& maps = opened.file->map;
        ASSERT_EQ(maps.size(), 3u);
        EXPECT_EQ(valuesOf(*maps[0]), values);
        EXPECT_EQ(valuesOf(*maps[1]), values);
        std::vector<float> third = values;
        if (c.negated)
            for (float& v : third) v = -v;
        EXPECT_EQ(valuesOf(*maps[2]), third);
        // Negation swaps the ends of the range: from -10 to 13.5 becomes from -13.5 to 10. A range
        // taken before the sign change would fail here.
        EXPECT_EQ(maps[2]->min(), c.negated ? -values.back() : values.front());
        EXPECT_EQ(maps[2]->max(), c.negated ? -values.front() : values.back());
    }
}

TEST_F(HpxFileTest, ListsColumnsWithDefaultNamesAndUnitsAndTheLastChannelPerSource) {
    FitsFixture fixture = nestedRamp();
    // Column j starts at the value j, so pixel 0 alone tells which column a map was read from.
    // Q_STOKES and Q name the same source, and two columns exercise the defaults: an empty name
    // becomes CHANNEL plus the zero-based index, an empty unit becomes UNKNOWN.
    fixture.columns = {{"Q_STOKES", "K", "E", {}, ramp(48)},
                       {"", "", "E", {}, ramp(48, 1)},
                       {"Q", "mK", "D", {}, ramp(48, 2)},
                       {"I", "", "E", {}, ramp(48, 3)},
                       {"DUST", "", "E", {}, ramp(48, 4)}};
    const Opened opened = open(fixture.write(dir / "list.fits").string());
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(opened.out, fullSkyLine(2, 5));
    const HpxFile& file = *opened.file;
    ASSERT_EQ(file.list.size(), 5u);
    const char* names[] = {"Q_STOKES", "CHANNEL 1", "Q", "I", "DUST"};
    const char* units[] = {"K", "UNKNOWN", "mK", "UNKNOWN", "UNKNOWN"};
    for (std::size_t j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(file.list[j].name, names[j]);
        EXPECT_EQ(file.list[j].unit, units[j]);
        EXPECT_EQ(file.list[j].channel, static_cast<std::int64_t>(j));
        EXPECT_EQ(file.list[j].map, file.map[j]);
        EXPECT_EQ(file.map[j]->ptr()[0], static_cast<float>(j));
    }
    // Q_STOKES in column 0 and Q in column 2 share one key, and the later column wins. The unnamed
    // column and DUST belong to no source and are left out, though both stay in the list and in
    // the maps.
    EXPECT_EQ(file.channel, (std::map<DataSource, std::int64_t>{{DataSource::q, 2}, {DataSource::i, 3}}));
}

TEST_F(HpxFileTest, ReadsVectorColumnsRowAfterRowAndOnlyTheFirstNpixElements) {
    struct Case {
        const char* what;
        std::int64_t nside;
        const char* tform;
        std::int64_t elements;  // written per column
        bool accepted;
    };
    // For nside 16 npix is 3072, which is exactly three rows of 1024. With 5E and nside 2 the 48
    // pixels end inside the tenth row, so the last read has to stop after three of its five
    // elements. Surplus elements are accepted, but a single missing one is not.
    const Case cases[] = {
        {"1024 per row, exact", 16, "1024E", npixOf(16), true},
        {"1024 per row, one row too many", 16, "1024E", npixOf(16) + 1024, true},
        {"one per row, extra rows", 2, "E", 100, true},
        {"repeat not dividing npix", 2, "5E", 50, true},
        {"one element short", 2, "E", 47, false},
        {"one row short", 16, "1024E", npixOf(16) - 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitsFixture fixture;
        fixture.nside = c.nside;
        fixture.ordering = "NESTED";
        const std::vector<float> values = ramp(c.elements, 0.5f);
        // The second column starts at a different value, so elements taken from the neighbouring
        // column of the same row would show up as wrong pixels.
        fixture.columns = {{"I", "", c.tform, {}, values}, {"Q", "", c.tform, {}, ramp(c.elements, -9.0f)}};
        const Opened opened = open(fixture.write(dir / "vector.fits").string());
        // Expected for the rejected rows too: the announcement is made before the columns turn out
        // to be too short.
        EXPECT_EQ(opened.out, fullSkyLine(c.nside, 2));
        ASSERT_EQ(opened.file.has_value(), c.accepted);
        if (!c.accepted) continue;
        const std::int64_t npix = npixOf(c.nside);
        EXPECT_EQ(valuesOf(*opened.file->map[0]), ramp(npix, 0.5f));
        EXPECT_EQ(valuesOf(*opened.file->map[1]), ramp(npix, -9.0f));
        // The ramp goes on rising past npix, so the maximum also shows that surplus elements did
        // not enter the range. With 100 elements and nside 2 it must be 47.5 and not 99.5.
        EXPECT_EQ(opened.file->map[0]->max(), 0.5 + double(npix - 1));
    }
}

TEST_F(HpxFileTest, OneRowPerReadGivesTheSameMaps) {
    // A row wider than CFITSIO's buffers makes it recommend reading one row at a time.
    const std::vector<float> values = ramp(12, 3.0f, -0.5f);
    FitsFixture narrow;
    narrow.nside = 1;
    narrow.ordering = "RING";
    narrow.columns = {{"I", "", "E", {}, values}, {"FILL", "", "4D", {}, {}}};
    FitsFixture wide = narrow;
    // Grows a row from 36 to 320004 bytes while the column under test stays the same. Only the
    // filler differs between the files, so any difference in the first map comes from how the rows
    // were read.
    wide.columns[1].tform = "40000D";
    const Opened a = open(narrow.write(dir / "narrow.fits").string());
    const Opened b = open(wide.write(dir / "wide.fits").string());
    ASSERT_TRUE(a.file);
    ASSERT_TRUE(b.file);
    EXPECT_EQ(valuesOf(*a.file->map[0]), valuesOf(*b.file->map[0]));
    EXPECT_EQ(a.file->map[0]->min(), b.file->map[0]->min());
    EXPECT_EQ(a.file->map[0]->max(), b.file->map[0]->max());
}

// Every comparison with NaN is false, so nothing replaces the starting bounds. They are the
// largest finite float as minimum and its negative as maximum; a minimum above the maximum is thus
// the mark of a map without a usable value.
TEST_F(HpxFileTest, AColumnOfNaNHasTheEmptyRange) {
    FitsFixture fixture = nestedRamp();
    fixture.columns[0].floats.assign(48, std::numeric_limits<float>::quiet_NaN());
    const Opened opened = open(fixture.write(dir / "nan.fits").string());
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(opened.file->map[0]->min(), 3.4028234663852886e38);
    EXPECT_EQ(opened.file->map[0]->max(), -3.4028234663852886e38);
}

// Each row changes the fixture of `nestedRamp`; `out` is the whole standard output.
struct RejectCase {
    const char* what;
    // Is applied to a new fixture for each row, so changes do not carry over from one row to the
    // next.
    std::function<void(FitsFixture&)> change;
    bool accepted;
    std::string out;
};

// Writes, opens and compares one file per row. All rows use the same file name, so each write
// replaces the file of the row before.
void runCases(const TempDir& dir, const std::vector<RejectCase>& cases) {
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.what);
        FitsFixture fixture = nestedRamp();
        c.change(fixture);
        std::filesystem::path path;
        // Separates trouble in building the fixture from a rejection by the reader. On failure it
        // returns from this function only: the remaining rows are skipped, and the calling test
        // goes on.
        ASSERT_NO_THROW(path = fixture.write(dir / "case.fits"));
        const Opened opened = open(path.string());
        EXPECT_EQ(opened.file.has_value(), c.accepted);
        EXPECT_EQ(opened.out, c.out);
    }
}

// The type of the argument decides how the value is written: 0.0 is a floating-point card,
// std::int64_t{0} an integer and std::string("two") a string. Callers therefore spell the type
// out.
auto setKey(const std::string& name, std::variant<std::int64_t, double, std::string, bool> value) {
    // Captures by copy, because the returned function runs later in runCases, when the arguments
    // of this call no longer exist.
    return [=](FitsFixture& f) { f.keywords.push_back({name, value}); };
}
auto removeKey(const std::string& name) {
    return [=](FitsFixture& f) { f.removed.push_back(name); };
}

// The expected output shows at which stage a file fails. Most bad keywords are refused silently,
// before the announcement, and so is a missing ORDERING. An ORDERING that is present but unknown
// is refused only after the line was printed. Optional keywords may be missing, but a wrong value
// in one still rejects the file.
TEST_F(HpxFileTest, HeaderKeywordsAreCheckedExactly) {
    const std::string line = fullSkyLine(2, 1);
    runCases(dir, {
        {"as written", [](FitsFixture&) {}, true, line},
        {"NAXIS = 1", [](FitsFixture& f) { f.edits = {{"NAXIS", record("NAXIS", 1)}}; }, false, ""},
        {"PIXTYPE in lower case", setKey("PIXTYPE", std::string("healpix")), false, ""},
        {"PIXTYPE missing", removeKey("PIXTYPE"), false, ""},
        {"PIXTYPE with a leading blank", setKey("PIXTYPE", std::string(" HEALPIX")), false, ""},
        {"BAD_DATA = 0", setKey("BAD_DATA", 0.0), false, ""},
        {"BAD_DATA as a double", setKey("BAD_DATA", -1.6375e30), true, line},
        {"BAD_DATA missing", removeKey("BAD_DATA"), true, line},
        {"NSIDE = 0", setKey("NSIDE", std::int64_t{0}), false, ""},
        {"NSIDE negative", setKey("NSIDE", std::int64_t{-2}), false, ""},
        {"NSIDE a string", setKey("NSIDE", std::string("two")), false, ""},
        {"NSIDE missing", removeKey("NSIDE"), false, ""},
        {"NAXIS2 = 0", [](FitsFixture& f) { f.rows = 0; f.columns[0].floats.clear(); }, false, ""},
        {"ORDERING missing", removeKey("ORDERING"), false, ""},
        {"ORDERING in lower case", setKey("ORDERING", std::string("nested")), false, line},
        {"ORDERING unknown", setKey("ORDERING", std::string("XYF")), false, line},
        {"INDXSCHM missing", removeKey("INDXSCHM"), true, line},
        {"INDXSCHM in lower case", setKey("INDXSCHM", std::string("implicit")), false, ""},
        {"OBJECT missing", removeKey("OBJECT"), true, line},
        {"OBJECT PARTIAL", setKey("OBJECT", std::string("PARTIAL")), false, ""},
        {"OBJECT other", setKey("OBJECT", std::string("SKY")), false, ""},
        {"POLCCONV and POLAR given", [](FitsFixture& f) {
             f.keywords = {{"POLAR", true}, {"POLCCONV", std::string("IAU")}};
         }, true, line},
    });
}

TEST_F(HpxFileTest, NsideMustBeAPowerOfTwoUpTo8192) {
    // The elements passed in match 12 * nside * nside, such as 108 for 3 and 432 for 6. The tables
    // are therefore complete, and only nside itself can be the reason for a rejection. That check
    // comes after the announcement.
    auto withNside = [](std::int64_t nside, std::int64_t elements, const char* ordering) {
        return [=](FitsFixture& f) {
            f.nside = nside;
            f.ordering = ordering;
            f.columns[0].floats = ramp(elements);
        };
    };
    runCases(dir, {
        {"nside 3, RING", withNside(3, 108, "RING"), false, fullSkyLine(3, 1)},
        {"nside 3, NESTED", withNside(3, 108, "NESTED"), false, fullSkyLine(3, 1)},
        {"nside 6, NESTED", withNside(6, 432, "NESTED"), false, fullSkyLine(6, 1)},
        {"nside 1", withNside(1, 12, "RING"), true, fullSkyLine(1, 1)},
        // The header claims a table far larger than the file: rejected before CFITSIO
        // opens it, so nothing is announced.
        {"nside 16384", [](FitsFixture& f) {
             f.nside = 16384;
             // The product is 3221225472, more than a 32-bit int can hold, so the first factor is
             // made 64 bits wide.
             f.edits = {{"NAXIS2", record("NAXIS2", std::int64_t{12} * 16384 * 16384)}};
         }, false, ""},
    });
}

TEST_F(HpxFileTest, ColumnsMustBeFloatOrDoubleScalarsOrVectors) {
    // Both columns are counted in the announcement, and the line is expected in every row: column
    // formats are examined only after it. One unusable column rejects the whole file, although the
    // first column is fine.
    const std::string line = fullSkyLine(2, 2);
    // Adds a column without values, since only its declared format matters here.
    auto second = [](const char* tform) {
        return [=](FitsFixture& f) { f.columns.push_back({"Q", "", tform, {}, {}}); };
    };
    runCases(dir, {
        {"E and D", second("D"), true, line},
        {"J", second("J"), false, line},
        {"K", second("K"), false, line},
        {"I", second("I"), false, line},
        {"B", second("B"), false, line},
        {"A", second("8A"), false, line},
        {"L", second("L"), false, line},
        {"variable length", second("1PE(48)"), false, line},
        {"zero repeat", second("0E"), false, line},
    });
}

// The rows that claim too much leave the real data at 48 floats, 192 bytes. The truncated rows cut
// the file instead: with 100 bytes after the two header blocks some values are missing, while with
// 48 * 4 bytes all values are there and only the padding to 2880 is gone.
TEST_F(HpxFileTest, TablesClaimingMoreThanTheFileHoldsAreRejected) {
    // A table that does not fit in the file is refused before CFITSIO opens it, so
    // nothing is announced; one that fits but ends in a short block is announced
    // and then fails in CFITSIO's read.
    runCases(dir, {
        {"NAXIS2 beyond the file", [](FitsFixture& f) { f.edits = {{"NAXIS2", record("NAXIS2", 100000)}}; },
         false, ""},
        {"NAXIS2 beyond the file, compressed", [](FitsFixture& f) {
             f.edits = {{"NAXIS2", record("NAXIS2", 100000)}};
             // The claim has to be measured against the unpacked content, so compression must not
             // change the outcome.
             f.gzip = true;
         }, false, ""},
        {"NAXIS2 overflowing the table size", [](FitsFixture& f) {
             // With 4-byte rows the table size would be 2^64, which wraps to 0 in 64 bits. A plain
             // product would make the table look empty and let it pass, so the size check must
             // notice the overflow.
             f.edits = {{"NAXIS2", record("NAXIS2", std::int64_t{1} << 62)}};
         }, false, ""},
        {"PCOUNT beyond the file", [](FitsFixture& f) { f.edits = {{"PCOUNT", record("PCOUNT", 100000)}}; },
         false, ""},
        // The data start after the primary header and the table header, one block each.
        {"truncated data", [](FitsFixture& f) { f.truncateTo = 2 * 2880 + 100; }, false, ""},
        // CFITSIO reads whole blocks: a short last block fails even with the values in it.
        {"truncated padding", [](FitsFixture& f) { f.truncateTo = 2 * 2880 + 48 * 4; }, false,
         fullSkyLine(2, 1)},
    });
}

// No row yields a file; the rows differ only in whether the message is printed. It needs explicit
// indexing, an OBJECT that is PARTIAL or missing, and a first column whose format is literally J
// or K. 1J means the same as J in FITS but is not matched.
TEST_F(HpxFileTest, PartialSkyFilesAreAnnouncedByTheirFirstColumnFormat) {
    auto explicitFile = [](const char* tform1, std::optional<std::string> object) {
        return [=](FitsFixture& f) {
            f.keywords.push_back({"INDXSCHM", std::string("EXPLICIT")});
            if (object)
                f.keywords.push_back({"OBJECT", *object});
            else
                f.removed.push_back("OBJECT");
            // The first column stands for the pixel numbers and the second for the data. The
            // one-column row below keeps the normal fixture column instead, so it has no such
            // pair.
            f.columns = {{"PIXEL", "", tform1, {}, {}}, {"SIGNAL", "", "E", {}, ramp(48)}};
        };
    };
    runCases(dir, {
        {"J", explicitFile("J", "PARTIAL"), false, partialLine},
        {"K, no OBJECT", explicitFile("K", std::nullopt), false, partialLine},
        {"1J", explicitFile("1J", "PARTIAL"), false, ""},
        {"E", explicitFile("E", "PARTIAL"), false, ""},
        {"OBJECT FULLSKY", explicitFile("J", "FULLSKY"), false, ""},
        {"one column", [](FitsFixture& f) { f.keywords.push_back({"INDXSCHM", std::string("EXPLICIT")}); },
         false, ""},
    });
}

// Image extensions are passed over, but the first table of either kind settles the matter. If it
// is unsuitable the file is rejected, even when a valid HEALPix table follows.
TEST_F(HpxFileTest, OnlyTheFirstTableExtensionIsRead) {
    runCases(dir, {
        {"image extension first", [](FitsFixture& f) { f.before = {ExtraHdu::image, ExtraHdu::image}; }, true,
         fullSkyLine(2, 1)},
        {"ASCII table first", [](FitsFixture& f) { f.before = {ExtraHdu::asciiTable}; }, false, ""},
        {"other binary table first", [](FitsFixture& f) { f.before = {ExtraHdu::binaryTable}; }, false, ""},
        {"the table is ASCII", [](FitsFixture& f) {
             f.asciiTable = true;
             // An ASCII table states the width and the decimals of a field, so the binary format E
             // has to be replaced along with the table type.
             f.columns[0].tform = "E15.7";
         }, false, ""},
        {"primary array only", [](FitsFixture& f) { f.primaryOnly = true; }, false, ""},
    });
}

TEST_F(HpxFileTest, HeaderTextHasOneLinePerAsciiRecordEndingWithEnd) {
    FitsFixture fixture = nestedRamp();
    fixture.keywords = {{"TELESCOP", std::string("NONE")}};
    const Opened plain = open(fixture.write(dir / "plain.fits").string());
    ASSERT_TRUE(plain.file);
    const std::string& text = plain.file->header;
    // A FITS record has 80 characters and the reader adds a newline, so each line takes 81 and the
    // text holds whole lines only.
    ASSERT_EQ(text.size() % 81, 0u);
    for (std::size_t k = 0; k < text.size(); k += 81) EXPECT_EQ(text[k + 80], '\n');
    EXPECT_TRUE(text.starts_with("XTENSION= 'BINTABLE'"));
    // END is padded with 77 blanks to a full record. Nothing may follow it, not even the blank
    // records that fill up the header block.
    EXPECT_EQ(text.substr(text.size() - 81), std::string("END") + std::string(77, ' ') + "\n");
    // The blanks belong to the value as stored: FITS pads short strings to eight characters
    // between the quotes. The header text keeps them.
    EXPECT_NE(text.find("TELESCOP= 'NONE    '"), std::string::npos);

    // A record with a byte above 127 is left out; the file is still read.
    fixture.edits = {{"TELESCOP", "TELESCOP= 'Caf\xc3\xa9'"}};
    const Opened patched = open(fixture.write(dir / "latin.fits").string());
    ASSERT_TRUE(patched.file);
    EXPECT_EQ(patched.file->header.find("TELESCOP"), std::string::npos);
    // Exactly one line is gone, which shows that the record was dropped whole and not shortened,
    // and that its neighbours are untouched.
    EXPECT_EQ(patched.file->header.size(), text.size() - 81);
    EXPECT_EQ(patched.file->list[0].info, patched.file->header);
}

TEST(HpxFileHeaderText, LeavesOutRecordsWithBytesAbove127) {
    // Three records in a row without separators, as in a header block. The middle one is plain
    // except for its last byte, 0x80, the lowest value that is refused, so a check that stops
    // early would keep it.
    std::string records = std::string(80, 'A') + std::string(79, 'B') + "\x80" + std::string(80, 'C');
    EXPECT_EQ(HpxFile::headerText(records.data(), 3), std::string(80, 'A') + "\n" + std::string(80, 'C') + "\n");
    EXPECT_EQ(HpxFile::headerText(records.data(), 0), "");
}

TEST_F(HpxFileTest, CompressedFilesOpen) {
    FitsFixture fixture = nestedRamp();
    fixture.gzip = true;
    const Opened opened = open(fixture.write(dir / "map.fits.gz").string());
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(opened.out, fullSkyLine(2, 1));
    EXPECT_EQ(opened.file->name, "map.fits.gz");
    EXPECT_EQ(valuesOf(*opened.file->map[0]), ramp(48));

    // CFITSIO opens bzip2 files as well; the header check reads them through libbz2.
    fixture.gzip = false;
    fixture.bzip2 = true;
    const Opened bzipped = open(fixture.write(dir / "map.fits.bz2").string());
    ASSERT_TRUE(bzipped.file);
    EXPECT_EQ(bzipped.out, fullSkyLine(2, 1));
    EXPECT_EQ(valuesOf(*bzipped.file->map[0]), ramp(48));
}

TEST_F(HpxFileTest, FileNamesAreTakenLiterally) {
    // Each name has a part that CFITSIO's extended file-name syntax could take as an extension, a
    // filter, an output file, standard input or a memory file, or has blanks or a percent sign at
    // risk. Here each is simply the name of an existing file.
    const char* names[] = {"map[1].fits", "x.fits+1",   "a.fits(c.fits)", "sky#1 [col I].fits", "compressed.fits[2]",
                           "-",           " lead.fits", "trail.fits ",    "50%.fits",           "mem:x.fits"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        FitsFixture fixture = nestedRamp();
        fixture.gzip = std::string_view(name) == "compressed.fits[2]";
        const auto path = fixture.write(dir / name);
        const Opened opened = open(path.string());
        ASSERT_TRUE(opened.file);
        EXPECT_EQ(opened.file->name, name);
        EXPECT_EQ(valuesOf(*opened.file->map[0]), ramp(48));
    }
    // "a.fits(c.fits)" would have CFITSIO copy a.fits into c.fits.
    EXPECT_FALSE(std::filesystem::exists(dir / "c.fits"));
    // A relative path is a path too.
    const auto cwd = std::filesystem::current_path();
    // The working directory belongs to the whole process. It is put back right after the call and
    // before the assertion, so later tests do not run inside a temporary directory that is about
    // to vanish.
    std::filesystem::current_path(dir.path());
    const Opened relative = open("map[1].fits");
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(relative.file);
}

TEST_F(HpxFileTest, FileNameSyntaxNeverOpensOrCreatesAnotherFile) {
    FitsFixture fixture = nestedRamp();
    // Only these two files exist. None of the names below is a real file, so every one must be
    // refused, even though CFITSIO could resolve several of them to one of these.
    fixture.write(dir / "a.fits");
    fixture.write(dir / "b.fits.gz");
    const char* names[] = {
        "a.fits(c.fits)",  // CFITSIO would copy a.fits into c.fits
        "a.fits[1]",       // would open a.fits at its first extension
        "a.fits+1",
        "a.fits[col I_STOKES]",
        "b.fits",          // CFITSIO would try b.fits.gz
        "!a.fits",         // would overwrite
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const Opened opened = open((dir / name).string());
        EXPECT_FALSE(opened.file);
        EXPECT_EQ(opened.out, "");
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    // The complete list is checked because a file created as a side effect could have any name.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.fits", "b.fits.gz"}));
}

TEST_F(HpxFileTest, UrlsOtherThanLocalFileUrlsYieldNothing) {
    // The blank in the name makes the escaped and the plain form of the URL differ, so both can be
    // tested on one file.
    const auto path = nestedRamp().write(dir / "my map.fits");
    const std::string p = path.string();
    std::string encoded;
    for (char c : p) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    struct Case {
        std::string url;
        bool accepted;
    };
    const Case cases[] = {
        {p, true},
        {"file://" + p, true},
        {"FILE://" + p, true},
        {"file://localhost" + p, true},
        {"file://" + encoded, true},
        {"http://" + p, false},
        {"https://" + p, false},
        {"ftp://" + p, false},
        {"mem://" + p, false},
        {"root://" + p, false},
        {"file://otherhost" + p, false},
        {"file://" + p.substr(0, p.size() - 4) + "%2", false},  // malformed escape
        {"", false},
        {dir.path().string(), false},  // a directory
        {(dir / "missing.fits").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const Opened opened = open(c.url);
        EXPECT_EQ(opened.file.has_value(), c.accepted);
        EXPECT_EQ(opened.out, c.accepted ? fullSkyLine(2, 1) : "");
        if (opened.file) {
            // The name is the decoded file name in every form of the URL, so %20 must have become
            // a blank again.
            EXPECT_EQ(opened.file->name, "my map.fits");
        }
    }
}

TEST_F(HpxFileTest, SpecialFilesAreNotOpened) {
    const auto fifo = dir / "pipe.fits";
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here.
    // The reader has to look at the file type first; if that check were lost, this test would hang
    // rather than fail.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Opened opened = open(fifo.string());  // would block if it were opened
    EXPECT_FALSE(opened.file);
    EXPECT_EQ(opened.out, "");
}

TEST_F(HpxFileTest, AllocationFailureRejectsTheFile) {
    // The test depends on limiting the address space of the process, so it is skipped with the
    // given reason where that cannot be done.
    if (const char* why = testsupport::addressSpaceLimitUnavailable())
        GTEST_SKIP() << why;
    // In this style the child process starts the test program afresh and runs this test up to the
    // exit statement. It therefore has its own temporary directory and does not inherit the
    // parent's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FitsFixture fixture;
    fixture.nside = 256;
    fixture.ordering = "RING";
    // For nside 256 the column has 786432 floats, 3145728 bytes in 768 rows. That is three times
    // the 1 MiB passed to the limit below, so the allocation for the map cannot succeed.
    fixture.columns = {{"I", "", "1024E", {}, ramp(npixOf(256))}};
    const auto path = fixture.write(dir / "big.fits");
    // The limit is applied in a child process, so it cannot disturb the tests that follow. The
    // exit code is 0 only if the first read failed and the second succeeded, 1 if either went
    // otherwise, and 2 if standard output could not be redirected.
    EXPECT_EXIT(
        {
            // Leave room for CFITSIO's buffers but not for a 3 MB column.
            const rlim_t unlimited = testsupport::limitAddressSpace(rlim_t{1} << 20);
            if (!std::freopen("/dev/null", "w", stdout)) std::_Exit(2);
            const bool failed = !HpxFile::init(path.string());
            // With the room back, the same file reads: the limit was what failed.
            testsupport::restoreAddressSpace(unlimited);
            const bool read = HpxFile::init(path.string()).has_value();
            // _Exit runs no destructors: the child removes its own copy of the fixture.
            std::error_code ignored;
            std::filesystem::remove_all(dir.path(), ignored);
            std::_Exit(failed && read ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orbelle::data
