// Direct column reads: one pread per run of rows, the conversion of every element
// of those rows done by the thread that read them, straight into the map blocks.
#include "data/ColumnRead.h"

#include "data/FitsFile.h"
#include "platform/MemoryCheck.h"

#include <chealpix.h>
#include <fitsio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace orbelle::data {

namespace {

constexpr std::int64_t fitsBlock = 2880;
// Rows wider than this are left to CFITSIO: a thread's buffer holds at least one.
constexpr std::int64_t widestRow = std::int64_t{64} << 20;
constexpr std::int64_t bytesPerRead = std::int64_t{1} << 20;

using Outcome = DirectColumns::Outcome;

struct Limits {
    float min = std::numeric_limits<float>::max();
    float max = -std::numeric_limits<float>::max();
};

// A block of n floats left unwritten (the reads write every one), with large blocks
// on transparent huge pages: fewer page faults while it is filled.
FloatBlock allocateFloats(std::int64_t n) {
    FloatBlock block(new (std::nothrow) float[static_cast<std::size_t>(n)]);
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(block.get());
    const std::uintptr_t end = start + static_cast<std::uintptr_t>(n) * sizeof(float);
    const std::uintptr_t first = (start + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = end & ~(huge - 1);
    if (block && last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    return block;
}

// Reads exactly `size` bytes at `offset`; false when the file ends first or a read fails.
bool readFully(int fd, unsigned char* into, std::int64_t size, std::int64_t offset) {
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, into + done, static_cast<std::size_t>(size - done), offset + done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += got;
    }
    return true;
}

// One element as ffgcv hands it over in the column's own type (big-endian in the
// file; TSCALn and TZEROn applied in double precision, as CFITSIO does, only when
// they differ from 1 and 0), then rounded to 32 bits and negated as the copy members do.
template <typename Src, bool scaled, bool negate>
inline float element(const unsigned char* at, double scale, double zero) {
    float v;
    if constexpr (sizeof(Src) == 4) {
        std::uint32_t bits;
        std::memcpy(&bits, at, sizeof bits);
        if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap32(bits);
        float x = std::bit_cast<float>(bits);
        if constexpr (scaled) x = static_cast<float>(static_cast<double>(x) * scale + zero);
        v = x;
    } else {
        std::uint64_t bits;
        std::memcpy(&bits, at, sizeof bits);
        if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap64(bits);
        double x = std::bit_cast<double>(bits);
        if constexpr (scaled) x = x * scale + zero;
        v = static_cast<float>(x);
    }
    return negate ? -v : v;
}

struct Column {
    std::int64_t offset;  // of the column in a row, from the first byte read of it
    std::int64_t repeat;
    double scale;
    double zero;
    bool isDouble;
    bool scaled;
    bool negate;
    float* dst;
};

// Converts the elements [first, last) of one column, held in the rows read from row
// `row0` on; RING columns go to the NESTED pixels in `nested` (indexed from `first`).
template <typename Src, bool scaled, bool negate, bool ring>
Limits convertRows(const Column& c, const unsigned char* rows, std::int64_t rowBytes, std::int64_t row0,
                   std::int64_t first, std::int64_t last, const std::int64_t* nested) {
    Limits l;
    std::int64_t e = first;
    for (std::int64_t row = row0; e < last; ++row) {
        const unsigned char* at = rows + (row - row0) * rowBytes + c.offset;
        const std::int64_t end = std::min(last, e + c.repeat);
        for (; e < end; ++e, at += sizeof(Src)) {
            const float v = element<Src, scaled, negate>(at, c.scale, c.zero);
            if constexpr (ring)
                c.dst[nested[e - first]] = v;
            else
                c.dst[e] = v;
            l.min = v < l.min ? v : l.min;
            l.max = v > l.max ? v : l.max;
        }
    }
    return l;
}

template <typename Src, bool scaled, bool negate>
Limits convertRows(bool ring, const Column& c, const unsigned char* rows, std::int64_t rowBytes,
                   std::int64_t row0, std::int64_t first, std::int64_t last, const std::int64_t* nested) {
    return ring ? convertRows<Src, scaled, negate, true>(c, rows, rowBytes, row0, first, last, nested)
                : convertRows<Src, scaled, negate, false>(c, rows, rowBytes, row0, first, last, nested);
}

template <typename Src>
Limits convertRows(bool ring, const Column& c, const unsigned char* rows, std::int64_t rowBytes,
                   std::int64_t row0, std::int64_t first, std::int64_t last, const std::int64_t* nested) {
    if (c.scaled)
        return c.negate ? convertRows<Src, true, true>(ring, c, rows, rowBytes, row0, first, last, nested)
                        : convertRows<Src, true, false>(ring, c, rows, rowBytes, row0, first, last, nested);
    return c.negate ? convertRows<Src, false, true>(ring, c, rows, rowBytes, row0, first, last, nested)
                    : convertRows<Src, false, false>(ring, c, rows, rowBytes, row0, first, last, nested);
}

// Whether CFITSIO reads the table from the very file behind `fd`, uncompressed, and
// the file is whole FITS blocks: then every byte CFITSIO would read is the file's,
// at the offset its table structure gives.
bool readsPlainFile(fitsfile* fptr, int fd) {
    if (fd < 0) return false;
    char urlType[FLEN_FILENAME] = {};
    int status = 0;
    if (ffurlt(fptr, urlType, &status) > 0 || std::strcmp(urlType, "file://") != 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const FITSfile* f = fptr->Fptr;
    return f->curhdu == fptr->HDUposition && f->hdutype == BINARY_TBL && st.st_size == f->filesize &&
           f->filesize % fitsBlock == 0;
}

}  // namespace

DirectColumns readColumnsDirect(FitsFile& file, std::int64_t nside, bool ring,
                                const std::vector<ColumnFormat>& formats, const std::vector<bool>& negate,
                                std::int64_t rowsPerRead) {
    DirectColumns result;
    fitsfile* fptr = file.get();
    const int fd = file.descriptor();
    const bool validNside = nside > 0 && nside <= maxNside && (nside & (nside - 1)) == 0;
    if (fptr == nullptr || !validNside || formats.empty() || negate.size() != formats.size() ||
        !readsPlainFile(fptr, fd))
        return result;
    const FITSfile* f = fptr->Fptr;
    if (f->tfield != static_cast<int>(formats.size()) || f->tableptr == nullptr) return result;

    const std::int64_t npix = 12 * nside * nside;
    const std::int64_t rowBytes = f->rowlength;
    if (rowBytes <= 0 || rowBytes > widestRow) return result;

    // The byte span of a row that holds the columns, and the rows that hold npix
    // elements of every column.
    std::vector<Column> columns(formats.size());
    std::int64_t spanStart = rowBytes;
    std::int64_t spanEnd = 0;
    std::int64_t rows = 0;
    for (std::size_t j = 0; j < formats.size(); ++j) {
        const tcolumn& t = f->tableptr[j];
        const ColumnFormat& format = formats[j];
        const bool isDouble = format.datatype == TDOUBLE;
        if ((format.datatype != TFLOAT && !isDouble) || t.tdatatype != format.datatype ||
            t.trepeat != format.repeat || format.repeat < 1 ||
            format.width != (isDouble ? std::int64_t{8} : std::int64_t{4}))
            return result;
        const std::int64_t bytes = format.repeat * format.width;
        if (t.tbcol < 0 || t.tbcol > rowBytes || bytes > rowBytes - t.tbcol) return result;
        spanStart = std::min<std::int64_t>(spanStart, t.tbcol);
        spanEnd = std::max<std::int64_t>(spanEnd, t.tbcol + bytes);
        rows = std::max(rows, (npix + format.repeat - 1) / format.repeat);
        columns[j] = Column{t.tbcol, format.repeat, t.tscale, t.tzero, isDouble,
                            t.tscale != 1.0 || t.tzero != 0.0, static_cast<bool>(negate[j]), nullptr};
    }
    for (Column& c : columns) c.offset -= spanStart;
    if (rows > f->numrows || f->datastart < 0 || rows > (f->filesize - f->datastart) / rowBytes) return result;

    result.outcome = Outcome::refused;
    const std::int64_t chunk =
        std::min(rows, rowsPerRead > 0 ? rowsPerRead : std::max<std::int64_t>(1, bytesPerRead / rowBytes));
    const std::int64_t chunks = (rows + chunk - 1) / chunk;
    if (!platform::memoryAvailable(static_cast<std::uint64_t>(npix) * sizeof(float) * columns.size()))
        return result;
    for (Column& c : columns) {
        result.blocks.push_back(allocateFloats(npix));
        if (!result.blocks.back()) return result;
        c.dst = result.blocks.back().get();
    }

    struct Scratch {
        std::unique_ptr<unsigned char[]> rows;
        std::vector<std::int64_t> nested;
        std::int64_t first = -1;  // the elements `nested` holds the pixels of
        std::int64_t last = -1;
    };
    const std::int64_t readBytes = (chunk - 1) * rowBytes + (spanEnd - spanStart);
    tbb::enumerable_thread_specific<Scratch> scratch;
    std::vector<Limits> limits(static_cast<std::size_t>(chunks) * columns.size());
    std::atomic<bool> failed{false};

    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, chunks, 1), [&](const auto& range) {
        Scratch& s = scratch.local();
        if (!s.rows) s.rows.reset(new unsigned char[static_cast<std::size_t>(readBytes)]);
        for (std::int64_t k = range.begin(); k < range.end() && !failed.load(std::memory_order_relaxed); ++k) {
            const std::int64_t row0 = k * chunk;
            const std::int64_t count = std::min(chunk, rows - row0);
            const std::int64_t bytes = (count - 1) * rowBytes + (spanEnd - spanStart);
            if (!readFully(fd, s.rows.get(), bytes, f->datastart + row0 * rowBytes + spanStart)) {
                failed = true;
                return;
            }
            for (std::size_t j = 0; j < columns.size(); ++j) {
                const Column& c = columns[j];
                const std::int64_t first = row0 * c.repeat;
                const std::int64_t last = std::min(npix, (row0 + count) * c.repeat);
                if (first >= last) continue;
                if (ring && (s.first != first || s.last != last)) {
                    // Shared by every column with the same repeat count.
                    s.nested.resize(static_cast<std::size_t>(last - first));
                    for (std::int64_t e = first; e < last; ++e) ring2nest64(nside, e, &s.nested[e - first]);
                    s.first = first;
                    s.last = last;
                }
                const unsigned char* held = s.rows.get();
                const std::int64_t* nested = s.nested.data();
                limits[static_cast<std::size_t>(k) * columns.size() + j] =
                    c.isDouble ? convertRows<double>(ring, c, held, rowBytes, row0, first, last, nested)
                               : convertRows<float>(ring, c, held, rowBytes, row0, first, last, nested);
            }
        }
    });
    if (failed) {
        result.blocks.clear();
        return result;
    }

    for (std::size_t j = 0; j < columns.size(); ++j) {
        // Combined in the order the elements were converted, with the copy members'
        // strict comparisons.
        Limits all;
        for (std::int64_t k = 0; k < chunks; ++k) {
            const Limits& l = limits[static_cast<std::size_t>(k) * columns.size() + j];
            if (l.min < all.min) all.min = l.min;
            if (l.max > all.max) all.max = l.max;
        }
        MinMax range{double(all.min), double(all.max)};
        // That order is RING order for RING columns. It gives the same range as NESTED
        // order except where the sign of a zero limit depends on which zero comes
        // first: then the range is taken again in NESTED order.
        if (ring && (all.min == 0.0f || all.max == 0.0f)) {
            float* block = result.blocks[j].get();
            range = copyNestedFloat(block, block, nside);
        }
        result.ranges.push_back(range);
    }
    result.outcome = Outcome::read;
    return result;
}

}  // namespace orbelle::data
