// Reading a HEALPix FITS table: the header checks and keyword cards, then the column
// phase that turns every column into a map in NESTED order. Sizes taken from the
// header are checked against each other and against the file before anything large
// is allocated.
#include "data/HpxFile.h"

#include "data/ColumnCopy.h"
#include "data/ColumnRead.h"
#include "data/FitsFile.h"
#include "platform/MemoryCheck.h"

#include <fitsio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <system_error>

namespace orbelle::data {

namespace {

// Clearing the lowest set bit leaves zero only for a single-bit number: 8 & 7 is 0, but 12 & 11 is
// 8. Zero would pass the bit test, hence the separate n > 0.
bool isPowerOfTwo(std::int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Returns false on overflow, when product holds a wrapped value, so callers must test the result
// before they use it. add() below follows the same rule.
bool multiply(std::int64_t a, std::int64_t b, std::int64_t& product) {
    return !__builtin_mul_overflow(a, b, &product);
}

bool add(std::int64_t a, std::int64_t b, std::int64_t& sum) { return !__builtin_add_overflow(a, b, &sum); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a file URL with its %XX escapes decoded; nothing for a malformed escape.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '%') {
            decoded.push_back(text[k]);
            continue;
        }
        // Two characters must follow the percent sign. In "a%4" the sign is at k = 1 and the size
        // is 3, so k + 2 reaches the end and the text is rejected.
        if (k + 2 >= text.size()) return std::nullopt;
        const int high = hexDigit(text[k + 1]);
        const int low = hexDigit(text[k + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "%2F" the digits are 2 and 15, giving 2 * 16 + 15 = 47, the code of a slash.
        decoded.push_back(static_cast<char>(high * 16 + low));
        k += 2;
    }
    return decoded;
}

// A block of n uninitialised values, or null when it cannot be allocated. Large
// blocks ask for transparent huge pages: far fewer page faults while the block is
// first written, and far fewer TLB misses in the RING gather.
template <typename T>
std::unique_ptr<T[]> allocateBlock(std::int64_t n) {
    // The nothrow form turns a failed allocation into a null pointer, which callers must test. The
    // values stay indeterminate until something writes them.
    std::unique_ptr<T[]> block(new (std::nothrow) T[static_cast<std::size_t>(n)]);
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(block.get());
    const std::uintptr_t end = start + static_cast<std::uintptr_t>(n) * sizeof(T);
    // The start is rounded up and the end down to 2 MiB boundaries, so the advice covers only
    // whole huge pages inside the block. A block from 3 MiB to 11 MiB is advised from 4 to 10 MiB;
    // a small block may contain no such page and is skipped. The result is ignored because this is
    // only a hint.
    const std::uintptr_t first = (start + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = end & ~(huge - 1);
    if (block && last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    return block;
}

// Touches every page of a block from many threads, so that the kernel's zeroing of
// fresh pages is shared out instead of stalling the one thread that reads the file.
template <typename T>
void prefault(T* block, std::int64_t n) {
    // This writes zeros into the block, so it must run before any column data is read into it.
    auto* bytes = reinterpret_cast<unsigned char*>(block);
    const auto size = static_cast<std::size_t>(n) * sizeof(T);
    constexpr std::size_t piece = std::size_t{2} << 20;
    // The piece count is rounded up and the last piece is clipped to the size: 5 MiB makes three
    // pieces, the last of 1 MiB. One byte written every 4096 is enough to bring each page in.
    tbb::parallel_for(std::size_t{0}, (size + piece - 1) / piece, [&](std::size_t k) {
        const std::size_t end = std::min(size, (k + 1) * piece);
        for (std::size_t at = k * piece; at < end; at += 4096) bytes[at] = 0;
    });
}

// Frees ffhdr2str's block when the reading ends.
struct HeaderBlock {
    char* text = nullptr;
    HeaderBlock() = default;
    // A copy would hold the same pointer, and both destructors would then free it.
    HeaderBlock(const HeaderBlock&) = delete;
    HeaderBlock& operator=(const HeaderBlock&) = delete;
    ~HeaderBlock() {
        if (text != nullptr) {
            int status = 0;
            fffree(text, &status);
        }
    }
};

// The card decides which CFITSIO reader is used and so which kind the value has; later code relies
// on that when it calls asInt, asFloat and the like. An absent keyword and one that cannot be read
// as that kind both give nothing. The status is local, because CFITSIO calls do no work when
// handed an earlier error.
std::optional<FitsType> readKeyword(fitsfile* fptr, HpxCard card) {
    const std::string key(keyword(card));
    int status = 0;
    switch (card) {
    case HpxCard::naxis:
    case HpxCard::naxis1:
    case HpxCard::naxis2:
    case HpxCard::fields:
    case HpxCard::nside:
    case HpxCard::firstpix:
    case HpxCard::lastpix: {
        LONGLONG value = 0;
        if (ffgkyjj(fptr, key.c_str(), &value, nullptr, &status) > 0) return std::nullopt;
        return FitsType::int_(value);
    }
    case HpxCard::baddata: {
        float value = 0;
        if (ffgkye(fptr, key.c_str(), &value, nullptr, &status) > 0) return std::nullopt;
        return FitsType::float_(value);
    }
    case HpxCard::polar:
    case HpxCard::vector: {
        int value = 0;
        if (ffgkyl(fptr, key.c_str(), &value, nullptr, &status) > 0) return std::nullopt;
        return FitsType::bool_(value != 0);
    }
    case HpxCard::healpix:
    case HpxCard::indexing:
    case HpxCard::ordering:
    case HpxCard::polconv:
    case HpxCard::object:
    case HpxCard::coords:
    case HpxCard::temptype:
    case HpxCard::vframe:
        break;
    }
    // A header record is 80 characters long, so a quoted value and its terminator fit. CFITSIO
    // removes the quotes and trailing blanks, which lets a padded 'RING    ' compare equal to
    // "RING".
    char value[80] = {};
    if (ffgkys(fptr, key.c_str(), value, nullptr, &status) > 0) return std::nullopt;
    return FitsType::string(value);
}

// Null means the card is absent or not a string. The pointer refers into the map of cards and is
// valid only while that entry lives.
const std::string* stringCard(const MapCards& cards, MapCard card) {
    auto found = cards.find(card);
    return found == cards.end() ? nullptr : found->second.asString();
}

// The refusals' words, for the user.
constexpr const char* notAFile = "It is not a local file, or it does not exist.";
constexpr const char* notFits = "It is not a FITS file.";
constexpr const char* notHealpix = "It is not a full-sky HEALPix table.";
constexpr const char* partialSky = "It is a partial-sky map, which is not supported.";
constexpr const char* unsupportedTypes =
    "Its columns have types that are not supported: only E (float) and D (double) columns are read.";
constexpr const char* tooShort = "Its table holds less data than its header says, or cannot be read.";

// True when the file begins with the primary header's first card, "SIMPLE  =".
bool startsLikeFits(const std::filesystem::path& path) {
    char start[9] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(start, sizeof start) && std::string_view(start, sizeof start) == "SIMPLE  =";
}

// Why the column phase refused the table, told after the fact from what it looked at (and
// from the memory checks it made since `refusalsBefore`), so that it need not say so itself.
std::string columnRefusal(std::int64_t nside, const FitsType& ordering,
                          const std::vector<std::optional<MapCards>>& metadata, std::uint64_t refusalsBefore) {
    if (!isPowerOfTwo(nside)) return notHealpix;
    if (nside > maxNside)
        return "Its NSIDE of " + std::to_string(nside) + " is larger than " + std::to_string(maxNside) +
               ", the largest that can be read.";
    const std::string* order = ordering.asString();
    if (order == nullptr || (*order != "RING" && *order != "NESTED")) return notHealpix;
    for (const std::optional<MapCards>& cards : metadata) {
        const std::string* tform = cards ? stringCard(*cards, MapCard::format) : nullptr;
        const std::optional<ColumnFormat> format = tform ? HpxFile::parseFormat(*tform) : std::nullopt;
        if (!format || (format->datatype != TFLOAT && format->datatype != TDOUBLE)) return unsupportedTypes;
    }
    if (platform::memoryRefusals() != refusalsBefore) return noMemoryForFile;
    return tooShort;
}

std::optional<HpxFile> openFile(const std::string& url, std::string& refusal) {
    const auto refuse = [&refusal](std::string why) -> std::optional<HpxFile> {
        refusal = std::move(why);
        return std::nullopt;
    };
    const std::optional<std::filesystem::path> path = HpxFile::filePath(url);
    if (!path) return refuse(notAFile);
    // Only an existing regular file goes to CFITSIO: a FIFO would block the
    // reader, and CFITSIO would try "name.gz" and the like for a missing name.
    std::error_code error;
    if (!std::filesystem::is_regular_file(*path, error)) return refuse(notAFile);
    // Absolute, so that nothing at the start of the name (blanks, "-") means
    // anything to CFITSIO.
    const std::filesystem::path location = std::filesystem::absolute(*path, error);
    if (error) return refuse(notAFile);
    if (::access(location.c_str(), R_OK) != 0)
        return refuse("It cannot be read: " + std::string(std::strerror(errno)) + ".");

    HpxFile hpx;
    hpx.url = location;
    hpx.name = path->filename().string();

    FitsFile file;
    HeaderBlock records;  // declared after `file`: freed before the file is closed
    // A FITS file in which no sound table was found is not a HEALPix table; anything
    // else is no FITS file (a compressed file cannot be told apart here).
    if (const int status = file.openTable(location); status != 0)
        return refuse(status == END_OF_FILE || startsLikeFits(location) ? notHealpix : notFits);
    fitsfile* fptr = file.get();

    int hdu = 0;
    ffghdn(fptr, &hdu);
    if (hdu < 2) return refuse(notHealpix);

    int status = 0;
    int type = 0;
    if (ffghdt(fptr, &type, &status) > 0 || type != BINARY_TBL) return refuse(notHealpix);

    int count = 0;
    if (ffhdr2str(fptr, 0, nullptr, 0, &records.text, &count, &status) > 0 || records.text == nullptr)
        return refuse(notHealpix);
    hpx.header = HpxFile::headerText(records.text, count);

    std::optional<HpxCards> cards = HpxFile::readCards(file);
    if (!cards) return refuse(notHealpix);
    auto card = [&](HpxCard c) -> const FitsType* {
        auto found = cards->find(c);
        return found == cards->end() ? nullptr : &found->second;
    };

    const FitsType* polar = card(HpxCard::polar);
    const FitsType* polconv = card(HpxCard::polconv);
    const bool iau = polar && polar->asBool() && *polar->asBool() && polconv && polconv->asString() &&
                     *polconv->asString() == "IAU";
    const FitsType* nsideCard = card(HpxCard::nside);
    const FitsType* fieldsCard = card(HpxCard::fields);
    const FitsType* naxis2Card = card(HpxCard::naxis2);
    const std::int64_t nside = nsideCard && nsideCard->asInt() ? *nsideCard->asInt() : 0;
    const std::int64_t tfields = fieldsCard && fieldsCard->asInt() ? *fieldsCard->asInt() : 0;
    if (!naxis2Card || !naxis2Card->asInt()) return refuse(notHealpix);
    const std::int64_t naxis2 = *naxis2Card->asInt();
    if (nside <= 0 || tfields <= 0 || naxis2 <= 0) return refuse(notHealpix);

    for (std::int64_t n = 1; n <= tfields; ++n)
        hpx.metadata.push_back(HpxFile::readColumnCards(file, static_cast<int>(n)));

    const FitsType* indexing = card(HpxCard::indexing);
    const std::string* scheme = indexing ? indexing->asString() : nullptr;
    const FitsType* object = card(HpxCard::object);

    if (scheme && *scheme == "IMPLICIT") {
        if (object && *object != FitsType::string("FULLSKY")) return refuse(notHealpix);
        std::printf("Full sky map, nside = %lld, nmaps = %lld\n", static_cast<long long>(nside),
                    static_cast<long long>(tfields));
        std::fflush(stdout);
        const FitsType* ordering = card(HpxCard::ordering);
        if (!ordering) return refuse(notHealpix);
        const std::uint64_t refusalsBefore = platform::memoryRefusals();
        std::optional<HpxFile::Columns> columns = HpxFile::readMaps(
            file, nside, tfields, naxis2, hpx.metadata, iau, *ordering, hpx.name, hpx.header);
        if (!columns) return refuse(columnRefusal(nside, *ordering, hpx.metadata, refusalsBefore));
        hpx.nmaps = tfields;
        hpx.card = std::move(*cards);
        hpx.map = std::move(columns->map);
        hpx.list = std::move(columns->list);
        hpx.channel = std::move(columns->channel);
        return hpx;
    }

    if (scheme && *scheme == "EXPLICIT" && tfields > 1) {
        if (object && *object != FitsType::string("PARTIAL")) return refuse(notHealpix);
        const std::optional<MapCards>& first = hpx.metadata.front();
        const std::string* tform = first ? stringCard(*first, MapCard::format) : nullptr;
        if (!first || (tform && (*tform == "J" || *tform == "K"))) {
            std::printf("Partial sky map is not supported yet...\n");
            std::fflush(stdout);
        }
        return refuse(partialSky);
    }
    return refuse(notHealpix);
}

}  // namespace

std::optional<HpxFile> HpxFile::init(const std::string& url) { return open(url).file; }

HpxOpening HpxFile::open(const std::string& url) {
    HpxOpening opening;
    // A file that cannot be held (an allocation failing in a container, a task
    // failing to start) is rejected like any other.
    try {
        opening.file = openFile(url, opening.refusal);
    } catch (const std::bad_alloc&) {
        opening.file.reset();
        opening.refusal = noMemoryForFile;
    } catch (const std::exception&) {
        opening.file.reset();
        opening.refusal = "It could not be read.";
    }
    return opening;
}

std::optional<std::filesystem::path> HpxFile::filePath(std::string_view url) {
    // A NUL would end the name early once it is passed on as a C string, so the file opened would
    // differ from the one named.
    if (url.empty() || url.find('\0') != std::string_view::npos) return std::nullopt;
    // A URL is "scheme://..." with scheme = ALPHA *(ALPHA / DIGIT / "+" / "-" / ".");
    // anything else is taken as a plain path, literally.
    const std::size_t separator = url.find("://");
    // Text before the separator is required, so "://x" counts as a plain path.
    bool hasScheme = separator != std::string_view::npos && separator > 0;
    for (std::size_t k = 0; hasScheme && k < separator; ++k) {
        const char c = url[k];
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        hasScheme = alpha || (k > 0 && other);
    }
    if (!hasScheme) return std::filesystem::path(url);

    std::string scheme(url.substr(0, separator));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (scheme != "file") return std::nullopt;
    // file:///path, or file://localhost/path; a file on another host is not local.
    std::string_view rest = url.substr(separator + 3);
    // Nine characters are removed, not ten, to keep the slash: "localhost/tmp/a" becomes "/tmp/a".
    // Any other host, as in "host/a", then fails the leading slash test.
    if (rest.starts_with("localhost/")) rest.remove_prefix(9);
    if (!rest.starts_with('/')) return std::nullopt;
    std::optional<std::string> decoded = percentDecoded(rest);
    // The NUL test is repeated because "%00" becomes a NUL only through decoding.
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(*decoded);
}

std::string HpxFile::headerText(const char* records, std::int64_t count) {
    std::string text;
    if (records == nullptr || count <= 0) return text;
    // Each record takes 80 characters plus one newline.
    text.reserve(static_cast<std::size_t>(count) * 81);
    for (std::int64_t k = 0; k < count; ++k) {
        const char* record = records + 80 * k;
        bool ascii = true;
        for (int c = 0; c < 80; ++c) ascii = ascii && static_cast<unsigned char>(record[c]) <= 127;
        // A record with any byte above 127 is left out whole, so the text can have fewer lines
        // than count.
        if (!ascii) continue;
        text.append(record, 80);
        text.push_back('\n');
    }
    return text;
}

std::optional<HpxCards> HpxFile::readCards(FitsFile& file) {
    HpxCards cards;
    for (HpxCard card : allHpxCards()) {
        std::optional<FitsType> value = readKeyword(file.get(), card);
        if (value) {
            // A value that is present but wrong ends the reading at once; defaults are only for
            // cards that gave no value.
            if (card == HpxCard::naxis && *value != FitsType::int_(2)) return std::nullopt;
            if (card == HpxCard::healpix && *value != FitsType::string("HEALPIX")) return std::nullopt;
            // A 32-bit comparison, so NaN fails it.
            if (card == HpxCard::baddata && !(*value->asFloat() == healpixBadData)) return std::nullopt;
            cards.emplace(card, std::move(*value));
            continue;
        }
        // Arriving here means the card was absent or unreadable as its kind, so a POLAR that is
        // not a logical value also counts as false. Cards without a default stay out of the map:
        // the final loop rejects the table if one is required, and an optional one such as
        // FIRSTPIX simply remains unset.
        switch (card) {
        case HpxCard::indexing: cards.emplace(card, FitsType::string("IMPLICIT")); break;
        case HpxCard::baddata: cards.emplace(card, FitsType::float_(healpixBadData)); break;
        case HpxCard::polar: cards.emplace(card, FitsType::bool_(false)); break;
        case HpxCard::polconv: cards.emplace(card, FitsType::string("COSMO")); break;
        case HpxCard::naxis:
        case HpxCard::healpix: return std::nullopt;
        default: break;
        }
    }
    for (HpxCard card : requiredHpxCards())
        if (!cards.contains(card)) return std::nullopt;
    return cards;
}

std::optional<MapCards> HpxFile::readColumnCards(FitsFile& file, int column) {
    MapCards cards;
    for (MapCard card : allMapCards()) {
        const std::string key = keyword(card, column);
        char value[80] = {};
        // The status starts afresh for each keyword, so a column without TUNIT can still deliver
        // its TFORM. Only an absent format makes the whole column come back empty.
        int status = 0;
        if (ffgkys(file.get(), key.c_str(), value, nullptr, &status) == 0)
            cards.emplace(card, FitsType::string(value));
    }
    for (MapCard card : requiredMapCards())
        if (!cards.contains(card)) return std::nullopt;
    return cards;
}

// Splits a format into type, repeat count and bytes per element: "1024E" gives TFLOAT, 1024 and 4.
// Without a count, as in "D", the repeat is 1.
std::optional<ColumnFormat> HpxFile::parseFormat(const std::string& tform) {
    std::string text = tform;  // ffbnfm takes a mutable string
    int datatype = 0;
    long repeat = 0;
    long width = 0;
    int status = 0;
    if (ffbnfm(text.data(), &datatype, &repeat, &width, &status) > 0) return std::nullopt;
    return ColumnFormat{datatype, repeat, width};
}

namespace {

// The formats of every column, or nothing when one is not E or D, holds fewer than
// npix elements or does not fit in a row, or the table claims more bytes than the
// file holds (for a compressed file, its uncompressed copy). This bounds everything
// read afterwards by the size of the file.
std::optional<std::vector<ColumnFormat>> checkColumns(FitsFile& file, std::int64_t npix, std::int64_t tfields,
                                                      std::int64_t naxis2,
                                                      const std::vector<std::optional<MapCards>>& metadata) {
    fitsfile* fptr = file.get();
    if (npix <= 0 || tfields <= 0 || naxis2 <= 0 || metadata.size() != static_cast<std::size_t>(tfields))
        return std::nullopt;
    std::vector<ColumnFormat> formats(static_cast<std::size_t>(tfields));
    std::int64_t rowBytes = 0;  // bytes per row the columns claim
    for (std::size_t j = 0; j < formats.size(); ++j) {
        const std::string* tform = metadata[j] ? stringCard(*metadata[j], MapCard::format) : nullptr;
        if (tform == nullptr) return std::nullopt;
        std::optional<ColumnFormat> format = HpxFile::parseFormat(*tform);
        if (!format || format->repeat < 1 || format->width < 1) return std::nullopt;
        if (format->datatype != TFLOAT && format->datatype != TDOUBLE) return std::nullopt;
        std::int64_t elements = 0;
        std::int64_t elementBytes = 0;
        if (!multiply(naxis2, format->repeat, elements) || elements < npix) return std::nullopt;
        if (!multiply(format->repeat, format->width, elementBytes) || !add(rowBytes, elementBytes, rowBytes))
            return std::nullopt;
        formats[j] = *format;
    }

    LONGLONG naxis1 = 0;
    LONGLONG headStart = 0;
    LONGLONG dataStart = 0;
    LONGLONG dataEnd = 0;
    int sizeStatus = 0;
    if (ffgkyjj(fptr, "NAXIS1", &naxis1, nullptr, &sizeStatus) > 0 || rowBytes > naxis1) return std::nullopt;
    if (ffghadll(fptr, &headStart, &dataStart, &dataEnd, &sizeStatus) > 0) return std::nullopt;
    std::int64_t tableBytes = 0;
    std::int64_t tableEnd = 0;
    if (!multiply(naxis1, naxis2, tableBytes) || !add(dataStart, tableBytes, tableEnd) ||
        tableEnd > fptr->Fptr->filesize)
        return std::nullopt;
    return formats;
}

}  // namespace

std::optional<std::vector<ColumnBuffer>> HpxFile::readColumns(
    FitsFile& file, std::int64_t npix, std::int64_t tfields, std::int64_t naxis2,
    const std::vector<std::optional<MapCards>>& metadata) {
    fitsfile* fptr = file.get();
    if (npix <= 0 || tfields <= 0 || naxis2 <= 0 || metadata.size() != static_cast<std::size_t>(tfields))
        return std::nullopt;

    int status = 0;
    long rows = 0;
    if (ffgrsz(fptr, &rows, &status) > 0) return std::nullopt;
    const std::int64_t chunk = rows >= 2 ? rows : 1;

    // Every column must pass before anything is allocated or read.
    std::optional<std::vector<ColumnFormat>> formats = checkColumns(file, npix, tfields, naxis2, metadata);
    if (!formats) return std::nullopt;
    std::vector<ColumnBuffer> columns(formats->size());
    for (std::size_t j = 0; j < columns.size(); ++j) columns[j].format = (*formats)[j];

    // The blocks below are touched at once: where the system cannot give them, the
    // file is rejected rather than the process killed.
    std::uint64_t needed = 0;
    for (const ColumnBuffer& column : columns)
        needed += static_cast<std::uint64_t>(npix) * (column.format.datatype == TFLOAT ? sizeof(float) : sizeof(double));
    if (!platform::memoryAvailable(needed)) return std::nullopt;

    for (ColumnBuffer& column : columns) {
        if (column.format.datatype == TFLOAT) {
            column.floats = allocateBlock<float>(npix);
            if (!column.floats) return std::nullopt;
            prefault(column.floats.get(), npix);
        } else {
            column.doubles = allocateBlock<double>(npix);
            if (!column.doubles) return std::nullopt;
            prefault(column.doubles.get(), npix);
        }
    }

    // All columns per chunk of rows, so the file is read once, in order; each read
    // lands at its final place, in the column's own type (no conversion). Reading
    // stops once every column holds npix elements.
    std::size_t filled = 0;
    for (std::int64_t row = 1; row <= naxis2 && filled < columns.size(); row += chunk) {
        for (std::size_t j = 0; j < columns.size(); ++j) {
            ColumnBuffer& column = columns[j];
            const std::int64_t left = npix - column.first;
            if (left <= 0) continue;
            const std::int64_t count = chunk > left / column.format.repeat ? left : chunk * column.format.repeat;
            void* destination = column.format.datatype == TFLOAT
                                    ? static_cast<void*>(column.floats.get() + column.first)
                                    : static_cast<void*>(column.doubles.get() + column.first);
            if (ffgcv(fptr, column.format.datatype, static_cast<int>(j + 1), row, 1, count, nullptr,
                      destination, nullptr, &status) > 0)
                return std::nullopt;
            column.first += count;
            if (column.first == npix) ++filled;
        }
    }
    if (filled != columns.size()) return std::nullopt;
    return columns;
}

std::shared_ptr<CpuMap> HpxFile::makeMap(ColumnBuffer& buffer, std::int64_t nside, const FitsType& ordering,
                                         bool negate) {
    const int datatype = buffer.format.datatype;
    if (datatype != TFLOAT && datatype != TDOUBLE) return nullptr;
    const std::string* order = ordering.asString();
    if (order == nullptr || (*order != "RING" && *order != "NESTED")) return nullptr;
    // The NESTED order every map is held in exists only for powers of two.
    if (!isPowerOfTwo(nside) || nside > maxNside) return nullptr;
    if (datatype == TFLOAT ? !buffer.floats : !buffer.doubles) return nullptr;
    const bool ring = *order == "RING";
    const std::int64_t npix = 12 * nside * nside;

    FloatBlock block;
    MinMax range{};
    if (datatype == TFLOAT && !ring) {
        // NESTED floats are already in place: the column's block becomes the map's.
        block = std::move(buffer.floats);
        range = negate ? copyNestedFloatNegated(block.get(), block.get(), nside)
                       : copyNestedFloat(block.get(), block.get(), nside);
    } else {
        if (!platform::memoryAvailable(static_cast<std::uint64_t>(npix) * sizeof(float))) return nullptr;
        block = allocateBlock<float>(npix);
        if (!block) return nullptr;
        if (datatype == TFLOAT)
            range = negate ? copyRingFloatNegated(buffer.floats.get(), block.get(), nside)
                           : copyRingFloat(buffer.floats.get(), block.get(), nside);
        else if (ring)
            range = negate ? copyRingDoubleNegated(buffer.doubles.get(), block.get(), nside)
                           : copyRingDouble(buffer.doubles.get(), block.get(), nside);
        else
            range = negate ? copyNestedDoubleNegated(buffer.doubles.get(), block.get(), nside)
                           : copyNestedDouble(buffer.doubles.get(), block.get(), nside);
    }
    return std::make_shared<CpuMap>(nside, std::move(block), range.min, range.max);
}

std::optional<HpxFile::Columns> HpxFile::readMaps(FitsFile& file, std::int64_t nside, std::int64_t tfields,
                                                  std::int64_t naxis2,
                                                  const std::vector<std::optional<MapCards>>& metadata,
                                                  bool iau, const FitsType& ordering, const std::string& name,
                                                  const std::string& header) {
    // makeMap rejects these too; checking first spares reading the whole table.
    if (!isPowerOfTwo(nside) || nside > maxNside) return std::nullopt;
    const std::string* order = ordering.asString();
    if (order == nullptr || (*order != "RING" && *order != "NESTED")) return std::nullopt;
    const std::int64_t npix = 12 * nside * nside;

    std::vector<bool> negate;
    for (const std::optional<MapCards>& cards : metadata) {
        const std::string* type = cards ? stringCard(*cards, MapCard::type) : nullptr;
        negate.push_back(iau && type && dataSourceFromColumn(*type) == DataSource::u);
    }

    // An uncompressed disk file is read past CFITSIO, in parallel, straight into the
    // maps; any other goes through CFITSIO's column reads and the copy members.
    Columns columns;
    std::optional<std::vector<ColumnFormat>> formats = checkColumns(file, npix, tfields, naxis2, metadata);
    if (!formats) return std::nullopt;
    DirectColumns direct = readColumnsDirect(file, nside, *order == "RING", *formats, negate);
    if (direct.outcome == DirectColumns::Outcome::refused) return std::nullopt;
    if (direct.outcome == DirectColumns::Outcome::read) {
        for (std::size_t j = 0; j < direct.blocks.size(); ++j)
            columns.map.push_back(std::make_shared<CpuMap>(nside, std::move(direct.blocks[j]), direct.ranges[j].min,
                                                           direct.ranges[j].max));
    } else {
        std::optional<std::vector<ColumnBuffer>> buffers = readColumns(file, npix, tfields, naxis2, metadata);
        if (!buffers) return std::nullopt;
        for (std::size_t j = 0; j < buffers->size(); ++j) {
            std::shared_ptr<CpuMap> map = makeMap((*buffers)[j], nside, ordering, negate[j]);
            if (!map) return std::nullopt;
            (*buffers)[j] = ColumnBuffer{};  // its values now live in the map
            columns.map.push_back(std::move(map));
        }
    }

    for (std::size_t j = 0; j < metadata.size(); ++j) {
        const std::string* type = metadata[j] ? stringCard(*metadata[j], MapCard::type) : nullptr;
        if (type == nullptr) continue;
        if (std::optional<DataSource> source = dataSourceFromColumn(*type))
            columns.channel[*source] = static_cast<std::int64_t>(j);
    }

    for (std::size_t j = 0; j < columns.map.size(); ++j) {
        const std::string* type = metadata[j] ? stringCard(*metadata[j], MapCard::type) : nullptr;
        const std::string* unit = metadata[j] ? stringCard(*metadata[j], MapCard::unit) : nullptr;
        MapData data;
        data.id = columns.map[j]->id();
        data.file = name;
        data.info = header;
        data.name = type ? *type : "CHANNEL " + std::to_string(j);
        data.unit = unit ? *unit : "UNKNOWN";
        data.channel = static_cast<std::int64_t>(j);
        data.map = columns.map[j];
        columns.list.push_back(std::move(data));
    }
    return columns;
}

}  // namespace orbelle::data
