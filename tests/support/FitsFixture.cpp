// The FITS fixture writer: CFITSIO writes the file (by literal name), then the raw
// edits, the truncation and the compression are applied to its bytes.
#include "tests/support/FitsFixture.h"

#include <fitsio.h>
#include <stdlib.h>
#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orbelle::testsupport {

namespace {

// Builds a FITS file from a fixture's fields and then damages or packs it as asked. CFITSIO writes
// the extra HDUs, the table, its keywords and its columns, with one status variable carried
// through the calls and turned into an exception by check. Once the file is closed, the remaining
// steps work on its raw bytes, in the order edits, truncation, gzip, bzip2. Temporary directories
// for such files are made and removed at the end.
void check(int status, const std::string& what) {
    // CFITSIO errors are positive, and its routines do nothing when handed one, so a run of calls
    // can be checked once at its end.
    if (status > 0) {
        char text[FLEN_STATUS] = {};
        ffgerr(status, text);
        throw std::runtime_error("fixture: " + what + ": " + text);
    }
}

std::int64_t repeatOf(const std::string& tform, bool ascii) {
    if (ascii) return 1;
    std::string text = tform;
    int datatype = 0;
    long repeat = 0;
    long width = 0;
    int status = 0;
    ffbnfm(text.data(), &datatype, &repeat, &width, &status);
    // "12E" gives 12 and "E" gives 1. A zero repeat or an unreadable form also gives 1, which
    // keeps the row division in write from dividing by zero.
    return status == 0 && repeat > 0 ? repeat : 1;
}

bool numeric(const std::string& tform, bool ascii) {
    if (ascii) return true;
    std::string text = tform;
    int datatype = 0;
    long repeat = 0;
    long width = 0;
    int status = 0;
    ffbnfm(text.data(), &datatype, &repeat, &width, &status);
    // A negative datatype marks a variable-length column. Those, strings and bits are left
    // unfilled by write.
    return status == 0 && datatype > 0 && datatype != TSTRING && datatype != TBIT;
}

// The ffuky routines replace a keyword that exists and append one that doesn't, so a fixture can
// override the standard keywords written before it.
void writeKeyword(fitsfile* f, const Keyword& key, int& status) {
    char* name = const_cast<char*>(key.name.c_str());
    if (auto* i = std::get_if<std::int64_t>(&key.value)) {
        ffukyj(f, name, *i, nullptr, &status);
    } else if (auto* d = std::get_if<double>(&key.value)) {
        ffukyd(f, name, *d, -15, nullptr, &status);
    } else if (auto* s = std::get_if<std::string>(&key.value)) {
        ffukys(f, name, s->c_str(), nullptr, &status);
    } else if (auto* b = std::get_if<bool>(&key.value)) {
        ffukyl(f, name, *b ? 1 : 0, nullptr, &status);
    }
}

std::string padded(std::string text) {
    // Also cuts longer text, so a replaced record never shifts the bytes after it.
    text.resize(80, ' ');
    return text;
}

std::vector<char> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("fixture: cannot write " + path.string());
}

// Applies the edits; `extras` is the number of HDUs written before the table.
void applyEdits(const std::filesystem::path& path, const std::vector<RecordEdit>& edits, std::size_t extras) {
    std::vector<char> bytes = readAll(path);
    const std::size_t records = bytes.size() / 80;
    std::vector<std::size_t> extensions;  // the first record of every extension header
    // A header block is 36 records of 80 bytes, 2880 in all. Starting at 36 skips the primary
    // header.
    for (std::size_t k = 36; k < records; k += 36) {  // headers start on 2880-byte blocks
        const std::string_view first(bytes.data() + 80 * k, 80);
        if (first.starts_with("XTENSION= ")) extensions.push_back(k);
    }
    if (extensions.size() <= extras) throw std::runtime_error("fixture: no table header to edit");
    for (const RecordEdit& edit : edits) {
        std::string key = edit.keyword;
        key.resize(8, ' ');
        if (edit.before < 0 || static_cast<std::size_t>(edit.before) > extras)
            throw std::runtime_error("fixture: no extra HDU " + std::to_string(edit.before));
        // Zero means the table, other numbers count the extras from one. With two extras, 0 picks
        // extensions[2] and 1 picks extensions[0].
        const std::size_t start = extensions[edit.before == 0 ? extras : static_cast<std::size_t>(edit.before - 1)];
        bool done = false;
        for (std::size_t k = start; k < records && !done; ++k) {
            const std::string_view rec(bytes.data() + 80 * k, 80);
            // Tested before the END check below, so the END record can be replaced too. Only the
            // first match changes.
            if (rec.substr(0, 8) == key) {
                const std::string replacement = padded(edit.record);
                std::copy(replacement.begin(), replacement.end(), bytes.begin() + 80 * k);
                done = true;
            }
            if (rec.starts_with("END     ")) break;
        }
        if (!done) throw std::runtime_error("fixture: no record " + edit.keyword);
    }
    // Reached only when every edit found its record; a failed one throws and leaves the file as it
    // was.
    writeAll(path, bytes);
}

void gzipInPlace(const std::filesystem::path& path) {
    const std::vector<char> bytes = readAll(path);
    const std::string target = path.string() + ".gz-part";
    gzFile out = gzopen(target.c_str(), "wb6");
    if (out == nullptr) throw std::runtime_error("fixture: cannot gzip " + path.string());
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Pieces of at most 1 MiB keep the length within gzwrite's unsigned argument and int
        // result.
        const unsigned piece = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (gzwrite(out, bytes.data() + done, piece) != static_cast<int>(piece)) {
            gzclose(out);
            throw std::runtime_error("fixture: gzip write failed");
        }
        done += piece;
    }
    // Closing flushes the remaining compressed data, so it can fail even after good writes.
    if (gzclose(out) != Z_OK) throw std::runtime_error("fixture: gzip close failed");
    std::filesystem::rename(target, path);
}

void bzip2InPlace(const std::filesystem::path& path) {
    std::vector<char> bytes = readAll(path);
    // bzip2 output may exceed its input by up to 1% plus 600 bytes: 5760 bytes get room for 5760 +
    // 57 + 600 = 6417.
    std::vector<char> packed(bytes.size() + bytes.size() / 100 + 600);
    auto size = static_cast<unsigned>(packed.size());
    if (BZ2_bzBuffToBuffCompress(packed.data(), &size, bytes.data(), static_cast<unsigned>(bytes.size()), 9, 0,
                                 0) != BZ_OK)
        throw std::runtime_error("fixture: cannot bzip2 " + path.string());
    // The call replaced the capacity in size with the packed length.
    packed.resize(size);
    writeAll(path, packed);
}

}  // namespace

std::string record(const std::string& name, std::int64_t value) {
    char text[81];
    // 8 columns of name, 2 of "= " and 20 of right-aligned number end the value in column 30, as
    // fixed-format FITS wants.
    std::snprintf(text, sizeof text, "%-8.8s= %20lld", name.c_str(), static_cast<long long>(value));
    return padded(text);
}

std::string record(const std::string& name, const std::string& quoted) {
    std::string key = name;
    key.resize(8, ' ');
    return padded(key + "= '" + quoted + "'");
}

std::filesystem::path FitsFixture::write(const std::filesystem::path& path) const {
    // CFITSIO refuses to create a file over an existing one.
    std::filesystem::remove(path);
    fitsfile* f = nullptr;
    int status = 0;
    ffdkinit(&f, path.c_str(), &status);
    check(status, "create " + path.string());

    // Closes the file before throwing, with a status of its own so that an earlier error can't
    // stop the close. The earlier error is reported first.
    auto finish = [&](const std::string& what) {
        int closeStatus = 0;
        ffclos(f, &closeStatus);
        check(status, what);
        check(closeStatus, "close");
    };

    // Returns early, so columns, edits, truncation and compression don't apply to this kind.
    if (primaryOnly) {
        long axes[2] = {4, 4};
        ffcrim(f, FLOAT_IMG, 2, axes, &status);
        std::vector<float> pixels(16, 1.0f);
        ffppr(f, TFLOAT, 1, 16, pixels.data(), &status);
        finish("primary array");
        return path;
    }

    // An empty primary array, since tables can only be extensions.
    ffcrim(f, 8, 0, nullptr, &status);
    for (ExtraHdu hdu : before) {
        if (hdu == ExtraHdu::image || hdu == ExtraHdu::compressedImage) {
            const bool compressed = hdu == ExtraHdu::compressedImage;
            if (compressed) fits_set_compression_type(f, RICE_1, &status);
            long axes[2] = {4, 4};
            ffcrim(f, FLOAT_IMG, 2, axes, &status);
            std::vector<float> pixels(16, 2.0f);
            ffppr(f, TFLOAT, 1, 16, pixels.data(), &status);
            // The compression setting stays with the open file, so it is reset or later images
            // would be compressed too.
            if (compressed) fits_set_compression_type(f, 0, &status);
        } else {
            const bool ascii = hdu == ExtraHdu::asciiTable;
            char* ttype[] = {const_cast<char*>("OTHER")};
            char* tform[] = {const_cast<char*>(ascii ? "E15.7" : "E")};
            ffcrtb(f, ascii ? ASCII_TBL : BINARY_TBL, 1, 1, ttype, tform, nullptr, "OTHER", &status);
        }
    }

    std::int64_t nrows = 1;
    for (const FixtureColumn& column : columns) {
        const std::int64_t n = static_cast<std::int64_t>(
            column.floats.empty() ? column.values.size() : column.floats.size());
        const std::int64_t repeat = repeatOf(column.tform, asciiTable);
        // Rounds up: 10 values at 4 per row need (10 + 3) / 4 = 3 rows.
        nrows = std::max(nrows, (n + repeat - 1) / repeat);
    }
    if (rows) nrows = *rows;

    // These pointers lead into the strings of columns, which must stay unchanged until the table
    // is created.
    std::vector<char*> ttype, tform, tunit;
    for (const FixtureColumn& column : columns) {
        ttype.push_back(const_cast<char*>(column.name.c_str()));
        tform.push_back(const_cast<char*>(column.tform.c_str()));
        tunit.push_back(const_cast<char*>(column.unit.c_str()));
    }
    ffcrtb(f, asciiTable ? ASCII_TBL : BINARY_TBL, nrows, static_cast<int>(columns.size()), ttype.data(),
           tform.data(), tunit.data(), "xtension", &status);
    check(status, "table");

    const std::int64_t npix = npixOf(nside);
    ffpkys(f, "PIXTYPE", "HEALPIX", "HEALPIX pixelisation", &status);
    ffpkys(f, "ORDERING", ordering.c_str(), "Pixel ordering scheme", &status);
    ffpkyj(f, "NSIDE", nside, "Resolution parameter", &status);
    ffpkyj(f, "FIRSTPIX", 0, "First pixel # (0 based)", &status);
    ffpkyj(f, "LASTPIX", npix - 1, "Last pixel # (0 based)", &status);
    ffpkys(f, "INDXSCHM", "IMPLICIT", "Indexing: IMPLICIT or EXPLICIT", &status);
    ffpkys(f, "OBJECT", "FULLSKY", "Sky coverage", &status);
    ffpkys(f, "COORDSYS", "G", "Ecliptic, Galactic or Celestial (equatorial)", &status);
    ffpkye(f, "BAD_DATA", -1.6375e30f, 5, "Sentinel value given to bad pixels", &status);
    for (const Keyword& key : keywords) writeKeyword(f, key, status);
    // Runs after all keywords are written, so it can drop standard and added ones alike.
    for (const std::string& name : removed) {
        ffdkey(f, name.c_str(), &status);
        // A name that isn't there is no error; left set, the status would block every later call.
        if (status == KEY_NO_EXIST) status = 0;
    }
    check(status, "keywords");

    for (std::size_t j = 0; j < columns.size(); ++j) {
        const FixtureColumn& column = columns[j];
        if (!numeric(column.tform, asciiTable)) continue;
        const int colnum = static_cast<int>(j + 1);
        if (!column.floats.empty()) {
            // Starts at row 1, element 1 and runs on through the rows: with 4 per row, the fifth
            // value opens row 2.
            ffpcl(f, TFLOAT, colnum, 1, 1, static_cast<LONGLONG>(column.floats.size()),
                  const_cast<float*>(column.floats.data()), &status);
        } else if (!column.values.empty()) {
            ffpcl(f, TDOUBLE, colnum, 1, 1, static_cast<LONGLONG>(column.values.size()),
                  const_cast<double*>(column.values.data()), &status);
        }
    }
    finish("column data");

    // Edits need plain, complete headers, so they come before truncation and packing.
    if (!edits.empty()) applyEdits(path, edits, before.size());
    if (truncateTo) std::filesystem::resize_file(path, *truncateTo);
    if (gzip) gzipInPlace(path);
    if (gzip && gzipClaim) {
        // Cut the stream short: no trailer and no end of the last block, as in a
        // file cut in transfer; CFITSIO still takes the last four bytes for the size.
        std::vector<char> bytes = readAll(path);
        bytes.resize(bytes.size() - 16);
        // Low byte first, as gzip stores its size: 0x01020304 becomes 04 03 02 01.
        for (int k = 0; k < 4; ++k)
            bytes[bytes.size() - 4 + static_cast<std::size_t>(k)] = static_cast<char>(*gzipClaim >> (8 * k));
        writeAll(path, bytes);
    }
    if (bzip2) bzip2InPlace(path);
    return path;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orbelle-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("fixture: cannot make a directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code error;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, error);
}

}  // namespace orbelle::testsupport
