// The raw header check: each header's cards are read from the file's uncompressed
// bytes, and the values that steer CFITSIO are checked before it sees them.
#include "data/HeaderCheck.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace orbelle::data {

namespace {

constexpr std::int64_t blockBytes = 2880;
constexpr std::size_t cardBytes = 80;
constexpr std::size_t longestInteger = 20;  // a fixed-format integer fills columns 11-30
constexpr std::size_t longestString = 68;   // the most a quoted string holds in one card
constexpr std::int64_t mostAxes = 999;
constexpr std::int64_t mostFields = 999;

bool multiply(std::int64_t a, std::int64_t b, std::int64_t& product) {
    return !__builtin_mul_overflow(a, b, &product);
}

bool add(std::int64_t a, std::int64_t b, std::int64_t& sum) { return !__builtin_add_overflow(a, b, &sum); }

// The file's uncompressed bytes, read forward. zlib reads a gzip-compressed file
// and passes any other through unchanged; a bzip2-compressed one, which CFITSIO
// opens too, goes through libbz2.
class Bytes {
public:
    explicit Bytes(const std::filesystem::path& path) {
        unsigned char magic[3] = {};
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (probe == nullptr) return;
        const bool whole = std::fread(magic, 1, 3, probe) == 3;
        const bool bzip2 = whole && std::memcmp(magic, "BZh", 3) == 0;
        const bool gzip = whole && magic[0] == 0x1f && magic[1] == 0x8b;
        if (gzip && !plausibleGzipSize(probe)) {
            std::fclose(probe);
            return;
        }
        if (!bzip2) {
            std::fclose(probe);
            gz_ = gzopen(path.c_str(), "rb");
            if (gz_ != nullptr) gzbuffer(gz_, 1 << 16);
            return;
        }
        std::rewind(probe);
        file_ = probe;
        int error = BZ_OK;
        bz_ = BZ2_bzReadOpen(&error, file_, 0, 0, nullptr, 0);
        if (error != BZ_OK) {
            if (bz_ != nullptr) BZ2_bzReadClose(&error, bz_);
            bz_ = nullptr;
        }
    }
    ~Bytes() {
        if (gz_ != nullptr) gzclose(gz_);
        if (bz_ != nullptr) {
            int error = BZ_OK;
            BZ2_bzReadClose(&error, bz_);
        }
        if (file_ != nullptr) std::fclose(file_);
    }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    explicit operator bool() const { return gz_ != nullptr || bz_ != nullptr; }

    // The n bytes at `offset`, at or after the bytes read last; false when the file
    // ends before them.
    bool read(std::int64_t offset, char* into, unsigned n) {
        if (position_ < 0 || offset < position_) return false;
        if (gz_ != nullptr && offset != position_) {
            if (offset > LONG_MAX || gzseek(gz_, static_cast<z_off_t>(offset), SEEK_SET) != offset) return fail();
            position_ = offset;
        }
        std::array<char, 1 << 16> skipped{};
        while (position_ < offset) {
            const auto piece = static_cast<unsigned>(std::min<std::int64_t>(offset - position_, skipped.size()));
            if (!next(skipped.data(), piece)) return fail();
        }
        return next(into, n) || fail();
    }

    // Whether the file holds at least `size` bytes. For a compressed file this
    // decompresses up to there.
    bool holds(std::int64_t size) {
        if (size <= 0 || (position_ >= 0 && size <= position_)) return true;
        char byte = 0;
        return read(size - 1, &byte, 1);
    }

private:
    // CFITSIO allocates the uncompressed copy of a gzip file at the size its last
    // four bytes claim. Deflate shrinks data at most 1032-fold, so a claim beyond
    // that is false (a copy of 4 GB or more wraps round to a smaller claim).
    static bool plausibleGzipSize(std::FILE* file) {
        unsigned char trailer[4] = {};
        if (std::fseek(file, 0, SEEK_END) != 0) return false;
        const long size = std::ftell(file);
        if (size < 18 || std::fseek(file, -4, SEEK_END) != 0 || std::fread(trailer, 1, 4, file) != 4) return false;
        const std::uint64_t claimed = std::uint64_t{trailer[0]} | std::uint64_t{trailer[1]} << 8 |
                                      std::uint64_t{trailer[2]} << 16 | std::uint64_t{trailer[3]} << 24;
        return claimed <= std::uint64_t{1032} * static_cast<std::uint64_t>(size);
    }

    // The next n bytes.
    bool next(char* into, unsigned n) {
        if (gz_ != nullptr) {
            if (gzread(gz_, into, n) != static_cast<int>(n)) return false;
        } else {
            int error = BZ_OK;
            unsigned got = 0;
            while (got < n && error == BZ_OK) {
                const int piece = BZ2_bzRead(&error, bz_, into + got, static_cast<int>(n - got));
                if (piece <= 0) break;
                got += static_cast<unsigned>(piece);
            }
            if (got != n || (error != BZ_OK && error != BZ_STREAM_END)) return false;
        }
        position_ += n;
        return true;
    }
    bool fail() {
        position_ = -1;
        return false;
    }

    gzFile gz_ = nullptr;
    std::FILE* file_ = nullptr;
    BZFILE* bz_ = nullptr;
    std::int64_t position_ = 0;
};

std::string_view trimmedEnd(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view keywordOf(std::string_view card) { return trimmedEnd(card.substr(0, 8)); }

// The value of a card with "=" in column 9, from column 10 up to its comment and
// without the blanks around it; a string keeps its quotes. Nothing when the card
// has no value indicator; empty for an undefined value.
std::optional<std::string_view> valueOf(std::string_view card) {
    if (card[8] != '=') return std::nullopt;
    std::string_view rest = card.substr(9);
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::string_view{};
    rest.remove_prefix(start);
    if (rest.front() == '\'') {
        std::size_t k = 1;
        while (k < rest.size()) {
            if (rest[k] == '\'') {
                if (k + 1 < rest.size() && rest[k + 1] == '\'') {
                    k += 2;
                    continue;
                }
                ++k;
                break;
            }
            ++k;
        }
        return rest.substr(0, k);
    }
    return trimmedEnd(rest.substr(0, rest.find('/')));
}

// A FITS integer: an optional sign and decimal digits, 20 characters at most,
// within 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    if (text.empty() || text.size() > longestInteger) return std::nullopt;
    const bool plus = text.front() == '+';
    const char* first = text.data() + (plus ? 1 : 0);
    const char* last = text.data() + text.size();
    if (first == last || (*first == '-' && plus)) return std::nullopt;
    for (const char* c = *first == '-' ? first + 1 : first; c < last; ++c)
        if (*c < '0' || *c > '9') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

// The n of a keyword that is `stem` followed by a number without leading zeros.
std::optional<std::int64_t> indexAfter(std::string_view key, std::string_view stem) {
    if (!key.starts_with(stem) || key.size() == stem.size() || key[stem.size()] == '0') return std::nullopt;
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(key.data() + stem.size(), key.data() + key.size(), n);
    if (error != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return n;
}

bool digitsAfter(std::string_view key, std::string_view stem) {
    if (!key.starts_with(stem) || key.size() == stem.size()) return false;
    for (char c : key.substr(stem.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

std::string_view unquoted(std::string_view value) {
    if (value.size() < 2 || value.front() != '\'' || value.back() != '\'') return {};
    return trimmedEnd(value.substr(1, value.size() - 2));
}

enum class Kind { primary, image, asciiTable, binaryTable };

// What one header says about its HDU.
struct Header {
    Kind kind = Kind::primary;
    std::int64_t dataStart = 0;  // the block after the END card
    std::optional<std::int64_t> bitpix, naxis, pcount, gcount, tfields;
    std::array<std::optional<std::int64_t>, mostAxes + 1> axis{};  // NAXISn at n
    bool groups = false;
    bool zimage = false;
};

// Checks one card; false when its value must not reach CFITSIO. Takes the first
// of repeated keywords, as CFITSIO's keyword reads do.
bool readCard(std::string_view card, Header& header) {
    const std::string_view key = keywordOf(card);
    const std::optional<std::string_view> value = valueOf(card);
    if (!value || key.empty() || key == "COMMENT" || key == "HISTORY") return true;
    // CFITSIO copies a value that is not a quoted string, as text, into buffers
    // sized for the longest quoted one.
    if (!value->starts_with('\'') && value->size() > longestString) return false;
    const bool table = header.kind == Kind::asciiTable || header.kind == Kind::binaryTable;

    auto integer = [&](std::optional<std::int64_t>& into) {
        if (value->empty()) return true;  // undefined: CFITSIO reads no number
        const std::optional<std::int64_t> number = wholeNumber(*value);
        if (!number) return false;
        if (!into) into = number;
        return true;
    };
    std::optional<std::int64_t> unused;

    if (key == "BITPIX") return integer(header.bitpix);
    if (key == "NAXIS") return integer(header.naxis);
    if (key == "PCOUNT") return integer(header.pcount);
    if (key == "GCOUNT") return integer(header.gcount);
    if (key == "THEAP") return integer(unused);
    if (digitsAfter(key, "NAXIS")) {
        const std::optional<std::int64_t> n = indexAfter(key, "NAXIS");
        return integer(n && *n >= 1 && *n <= mostAxes ? header.axis[static_cast<std::size_t>(*n)] : unused);
    }
    if (table) {
        if (key == "TFIELDS") return integer(header.tfields);
        if (key == "NSIDE" || key == "FIRSTPIX" || key == "LASTPIX") return integer(unused);
    }
    // Other cards CFITSIO reads as integers: whatever they hold, never a long value.
    if (key == "BLANK" || key == "EXTVER" || key == "EXTLEVEL" || digitsAfter(key, "TNULL") ||
        digitsAfter(key, "TBCOL"))
        return value->size() <= longestInteger;
    if (key == "ZIMAGE" && !header.zimage) header.zimage = *value == "T";
    if (key == "GROUPS" && !header.groups) header.groups = *value == "T";
    return true;
}

// Reads the header that starts at `start` up to its END card.
bool readHeader(Bytes& bytes, std::int64_t start, Header& header) {
    std::array<char, blockBytes> block{};
    for (std::int64_t at = start;; at += blockBytes) {
        if (!bytes.read(at, block.data(), blockBytes)) return false;  // no END before the file ends
        for (std::size_t k = 0; k < block.size(); k += cardBytes) {
            const std::string_view card(block.data() + k, cardBytes);
            if (at == start && k == 0) {
                if (start == 0) {
                    if (keywordOf(card) != "SIMPLE") return false;
                    header.kind = Kind::primary;
                    continue;
                }
                if (keywordOf(card) != "XTENSION") return false;
                const std::optional<std::string_view> value = valueOf(card);
                const std::string_view type = value ? unquoted(*value) : std::string_view{};
                if (type == "IMAGE" || type == "IUEIMAGE")
                    header.kind = Kind::image;
                else if (type == "TABLE")
                    header.kind = Kind::asciiTable;
                else if (type == "BINTABLE" || type == "A3DTABLE" || type == "3DTABLE")
                    header.kind = Kind::binaryTable;
                else
                    return false;
                continue;
            }
            if (keywordOf(card) == "END") {
                header.dataStart = at + blockBytes;
                return true;
            }
            if (!readCard(card, header)) return false;
        }
    }
}

// The bytes of the HDU's data: |BITPIX|/8 * GCOUNT * (PCOUNT + NAXIS1 * ... * NAXISn),
// with NAXIS1 left out of a random-groups primary array. Nothing when a value is
// missing, out of range, or the size does not fit in 64 bits.
std::optional<std::int64_t> dataBytes(const Header& header) {
    const std::int64_t bitpix = header.bitpix.value_or(0);
    if (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != 64 && bitpix != -32 && bitpix != -64)
        return std::nullopt;
    if (!header.naxis || *header.naxis < 0 || *header.naxis > mostAxes) return std::nullopt;
    const std::int64_t naxis = *header.naxis;
    const std::int64_t pcount = header.pcount.value_or(0);
    const std::int64_t gcount = header.gcount.value_or(1);
    if (pcount < 0 || gcount < 0) return std::nullopt;

    std::int64_t product = naxis > 0 ? 1 : 0;
    for (std::int64_t n = 1; n <= naxis; ++n) {
        const std::optional<std::int64_t>& length = header.axis[static_cast<std::size_t>(n)];
        if (!length || *length < 0) return std::nullopt;
        const bool groupsAxis = n == 1 && *length == 0 && header.kind == Kind::primary && header.groups;
        if (!groupsAxis && !multiply(product, *length, product)) return std::nullopt;
    }
    std::int64_t bytes = 0;
    const std::int64_t elementBytes = (bitpix < 0 ? -bitpix : bitpix) / 8;
    if (!add(product, pcount, bytes) || !multiply(bytes, gcount, bytes) || !multiply(bytes, elementBytes, bytes))
        return std::nullopt;
    return bytes;
}

}  // namespace

bool rawHeadersAreSound(const std::filesystem::path& path) {
    Bytes bytes(path);
    if (!bytes) return false;
    std::int64_t start = 0;
    while (true) {
        Header header;
        if (!readHeader(bytes, start, header)) return false;
        const std::optional<std::int64_t> size = dataBytes(header);
        std::int64_t end = 0;
        if (!size || !add(header.dataStart, *size, end) || !bytes.holds(end)) return false;
        if (header.zimage && header.kind == Kind::binaryTable) return false;  // a tile-compressed image
        if (header.kind == Kind::asciiTable || header.kind == Kind::binaryTable) {
            const std::int64_t tfields = header.tfields.value_or(0);
            return header.naxis == 2 && tfields >= 1 && tfields <= mostFields;
        }
        // An image: the next header starts on the block after its data.
        const std::int64_t padding = (blockBytes - *size % blockBytes) % blockBytes;
        if (!add(end, padding, start)) return false;
    }
}

}  // namespace orbelle::data
