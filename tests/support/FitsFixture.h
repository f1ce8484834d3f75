// FITS fixtures written at test time: a small builder over CFITSIO that writes a
// HEALPix binary table (or one of the malformed variants a reader must reject),
// optionally patched byte for byte, truncated or gzip-compressed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orbelle::testsupport {

// A header keyword: written with CFITSIO as an integer, a real, a quoted string or a logical.
struct Keyword {
    std::string name;
    std::variant<std::int64_t, double, std::string, bool> value;
};

struct FixtureColumn {
    std::string name = "I_STOKES";  // TTYPEn; empty: no TTYPEn
    std::string unit;               // TUNITn; empty: no TUNITn
    std::string tform = "E";        // TFORMn
    // Element values, row after row. `floats` (written as 32-bit floats, bit for bit)
    // wins over `values` (written as doubles, converted by CFITSIO to the column type)
    // when both are given. Without values the column's data stays zero.
    std::vector<double> values;
    std::vector<float> floats;
};

// An HDU written between the primary array and the table. A compressed image is
// a 4 x 4 float image stored tile-compressed (a binary table with ZIMAGE = T).
enum class ExtraHdu { image, asciiTable, binaryTable, compressedImage };

// A raw replacement of one header record, made after CFITSIO has closed the file:
// the record starting with `keyword` (padded to 8 columns) becomes `record`, padded
// with blanks to 80 bytes. Bytes above 127 are allowed. The record is looked for in
// the map table's header, or with `before` = n >= 1 in that of the n-th extra HDU.
struct RecordEdit {
    std::string keyword;
    std::string record;
    int before = 0;
};

struct FitsFixture {
    std::int64_t nside = 1;
    std::string ordering = "RING";
    std::vector<FixtureColumn> columns;
    // NAXIS2; by default the rows the longest column's values need (at least one).
    std::optional<std::int64_t> rows;
    // The standard HEALPix keywords are PIXTYPE, ORDERING, NSIDE, FIRSTPIX, LASTPIX,
    // INDXSCHM = 'IMPLICIT', OBJECT = 'FULLSKY', COORDSYS = 'G', BAD_DATA = -1.6375e30.
    // `keywords` are written after them (replacing one of the same name); `removed`
    // are deleted last.
    std::vector<Keyword> keywords;
    std::vector<std::string> removed;
    bool asciiTable = false;    // the table is an ASCII table (TFORMs such as "E15.7")
    bool primaryOnly = false;   // a primary array and nothing else
    std::vector<ExtraHdu> before;
    std::vector<RecordEdit> edits;
    std::optional<std::uintmax_t> truncateTo;  // cut the file to this many bytes
    bool gzip = false;                         // gzip the finished file in place
    // With gzip: cut the compressed stream before its end, so that its last four
    // bytes, which CFITSIO reads as the uncompressed size, claim this size.
    std::optional<std::uint32_t> gzipClaim;
    bool bzip2 = false;                        // or compress it with bzip2

    // Writes the file at `path` (replacing it) and returns `path`; throws
    // std::runtime_error with CFITSIO's status when writing fails.
    std::filesystem::path write(const std::filesystem::path& path) const;
};

// An 80-column header record "NAME    = value": integers and reals right-justified
// in columns 11-30, strings quoted from column 11.
std::string record(const std::string& name, std::int64_t value);
std::string record(const std::string& name, const std::string& quoted);

// The number of pixels of an nside: 12 nside^2.
inline std::int64_t npixOf(std::int64_t nside) { return 12 * nside * nside; }

// A fresh private directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace orbelle::testsupport
