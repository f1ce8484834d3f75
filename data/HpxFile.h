// One opened HEALPix FITS file: a full-sky map stored as a binary table, one map
// per column. HpxFile::init reads it whole or yields nothing; the steps it is made
// of are public so that each can be exercised on its own.
#pragma once

#include "data/CpuMap.h"
#include "data/HpxCard.h"
#include "data/MapData.h"
#include "data/Preference.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle::data {

class FitsFile;
struct HpxOpening;

// A column's element type, elements per row and bytes per element, from its TFORM.
struct ColumnFormat {
    int datatype = 0;  // CFITSIO data type: 42 for E, 82 for D, negative for variable length
    std::int64_t repeat = 0;
    std::int64_t width = 0;
};

// The first npix elements of one column in file order, in the column's own type.
struct ColumnBuffer {
    ColumnFormat format;
    std::unique_ptr<float[]> floats;    // TFORM E
    std::unique_ptr<double[]> doubles;  // TFORM D
    std::int64_t first = 0;             // next element to read
};

struct HpxFile {
    std::filesystem::path url;  // the file that was opened (absolute)
    std::string name;           // its last path component
    std::int64_t nmaps = 0;     // TFIELDS
    std::string header;         // the table's header text (headerText)
    std::optional<HpxCards> card;
    std::vector<std::shared_ptr<CpuMap>> map;      // one per column, column order
    std::vector<MapData> list;                     // one per column, column order
    std::vector<std::optional<MapCards>> metadata;  // per column; absent without TFORMn
    std::map<DataSource, std::int64_t> channel;     // 0-based column per recognised source

    // Opens and reads a full-sky HEALPix table. `url` is a file path or a
    // "file://" URL; any other scheme, a missing file or anything but a regular
    // file yields nothing without touching CFITSIO. Every rejection yields nothing.
    // Writes "Full sky map, nside = N, nmaps = M" (or, for an explicit-index file,
    // "Partial sky map is not supported yet...") to standard output.
    static std::optional<HpxFile> init(const std::string& url);

    // init, and when it yields nothing the reason (HpxOpening below). Prints what init prints.
    static HpxOpening open(const std::string& url);

    // The local path a file URL names, or nothing when `url` is not a file URL.
    static std::optional<std::filesystem::path> filePath(std::string_view url);

    // ffhdr2str's `count` records of 80 bytes as text: one line per record, trailing
    // blanks kept, each followed by "\n"; records with a byte above 127 left out.
    static std::string headerText(const char* records, std::int64_t count);

    // The HEALPix keywords with their defaults applied, or nothing when a check fails
    // or a required keyword is missing.
    static std::optional<HpxCards> readCards(FitsFile& file);
    // TTYPEn, TUNITn and TFORMn of column n (1-based), or nothing without TFORMn.
    static std::optional<MapCards> readColumnCards(FitsFile& file, int column);

    // The column's format through ffbnfm, or nothing when CFITSIO cannot parse it.
    static std::optional<ColumnFormat> parseFormat(const std::string& tform);

    // The first npix elements of every column, or nothing when a column is not
    // E or D, holds fewer than npix elements, the table claims more bytes than the
    // file holds, a buffer cannot be allocated, or a read fails.
    static std::optional<std::vector<ColumnBuffer>> readColumns(
        FitsFile& file, std::int64_t npix, std::int64_t tfields, std::int64_t naxis2,
        const std::vector<std::optional<MapCards>>& metadata);

    // The map of one column buffer in NESTED order, with its range; or nothing when
    // the type is not E or D, ORDERING is not "RING" or "NESTED", nside is not a
    // power of two in 1...8192, or the block cannot be allocated. May take over the
    // buffer's storage, which is then left empty.
    static std::shared_ptr<CpuMap> makeMap(ColumnBuffer& buffer, std::int64_t nside,
                                           const FitsType& ordering, bool negate);

    // The column phase: every column read into a map, the map list and the
    // data-source channels.
    struct Columns {
        std::vector<std::shared_ptr<CpuMap>> map;
        std::vector<MapData> list;
        std::map<DataSource, std::int64_t> channel;
    };
    static std::optional<Columns> readMaps(FitsFile& file, std::int64_t nside, std::int64_t tfields,
                                           std::int64_t naxis2,
                                           const std::vector<std::optional<MapCards>>& metadata,
                                           bool iau, const FitsType& ordering,
                                           const std::string& name, const std::string& header);
};

// What HpxFile::open read: the file, or the reason it was refused in words for the user,
// one or two sentences ("It is not a FITS file."); the reason is empty when a file was read.
struct HpxOpening {
    std::optional<HpxFile> file;
    std::string refusal;
};
// The reason given when the memory for a file cannot be had.
inline constexpr const char* noMemoryForFile = "There is not enough free memory for it.";

// The largest nside read: the pixel ranking numbers pixels in 32 bits.
inline constexpr std::int64_t maxNside = 8192;

}  // namespace orbelle::data
