// Each strip of rows is filtered (per row the filter with the least sum of absolute
// differences, as libpng chooses) and deflated on its own, primed with the 32 KiB of
// filtered rows before it; every strip but the last ends in a sync flush, so the strips
// concatenate into one deflate stream, and their Adler-32 values combine into its trailer.
// Each strip becomes its own IDAT chunks; the trailer follows in a chunk of four bytes.
#include "app/export/PngEncoding.h"

// oneTBB names a member emit, which Qt defines as a macro.
#pragma push_macro("emit")
#undef emit
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#pragma pop_macro("emit")

#include <QColorSpace>
#include <QImage>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

namespace orbelle::app {

namespace {

constexpr std::size_t kBytesPerPixel = 4;
// Level 4 with libpng's strategy for filtered rows: the files of an exported map come
// within about 5 % of level 6's, for well under half its work (level 3 costs as much
// and loses 16 %).
constexpr int kLevel = 4;
constexpr int kStrategy = Z_FILTERED;
constexpr std::size_t kWindow = 32768;
// Strips: enough for every core to have several, none so small that the flush and the
// priming weigh, none so large that its chunk or zlib's 32-bit counters could overflow.
constexpr std::size_t kMinStripBytes = std::size_t(256) << 10;
constexpr std::size_t kMaxStripBytes = std::size_t(8) << 20;
constexpr std::size_t kMaxChunkData = std::size_t(1) << 30;  // PNG allows 2^31 − 1
constexpr std::size_t kMaxZlibSlice = std::size_t(1) << 30;   // zlib counts in 32 bits
constexpr std::uint64_t kMaxSide = 0x7fffffff;

enum Filter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

inline int absSigned(std::uint8_t v) {
    const int s = std::int8_t(v);
    return s < 0 ? -s : s;
}

inline int paethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Filters `n` bytes of row `cur` (`prev` the unfiltered row above, zeros for the top row)
// with filter `f` into `out`, returning the sum of the outputs taken as signed bytes.
std::uint64_t applyFilter(Filter f, const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                          std::uint8_t* out) {
    const std::size_t lead = std::min(n, kBytesPerPixel);  // bytes with no pixel to their left
    std::uint64_t sum = 0;
    switch (f) {
    case none:
        std::memcpy(out, cur, n);
        for (std::size_t i = 0; i < n; ++i)
            sum += absSigned(cur[i]);
        break;
    case sub:
        for (std::size_t i = 0; i < lead; ++i)
            sum += absSigned(out[i] = cur[i]);
        for (std::size_t i = lead; i < n; ++i)
            sum += absSigned(out[i] = std::uint8_t(cur[i] - cur[i - kBytesPerPixel]));
        break;
    case up:
        for (std::size_t i = 0; i < n; ++i)
            sum += absSigned(out[i] = std::uint8_t(cur[i] - prev[i]));
        break;
    case average:
        for (std::size_t i = 0; i < lead; ++i)
            sum += absSigned(out[i] = std::uint8_t(cur[i] - (prev[i] >> 1)));
        for (std::size_t i = lead; i < n; ++i)
            sum += absSigned(out[i] = std::uint8_t(cur[i] - ((cur[i - kBytesPerPixel] + prev[i]) >> 1)));
        break;
    case paeth:
        for (std::size_t i = 0; i < lead; ++i)
            sum += absSigned(out[i] = std::uint8_t(cur[i] - prev[i]));  // the predictor is b
        for (std::size_t i = lead; i < n; ++i)
            sum += absSigned(out[i] = std::uint8_t(
                                 cur[i] - paethPredictor(cur[i - kBytesPerPixel], prev[i],
                                                         prev[i - kBytesPerPixel])));
        break;
    }
    return sum;
}

// Writes the filter byte and the filtered row (n + 1 bytes) to `out`; `scratch` holds
// five rows of n bytes.
void filterRow(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, std::uint8_t* out,
               std::uint8_t* scratch) {
    Filter best = none;
    std::uint64_t bestSum = std::numeric_limits<std::uint64_t>::max();
    for (Filter f : {none, sub, up, average, paeth}) {
        const std::uint64_t sum = applyFilter(f, cur, prev, n, scratch + f * n);
        if (sum < bestSum) {
            bestSum = sum;
            best = f;
        }
    }
    out[0] = best;
    std::memcpy(out + 1, scratch + best * n, n);
}

void putBigEndian(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// Appends `data` to `out` as chunks of type `type`, each at most kMaxChunkData long.
void appendChunks(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
                  std::size_t n) {
    std::size_t done = 0;
    do {
        const std::size_t length = std::min(n - done, kMaxChunkData);
        const std::size_t at = out.size();
        out.resize(at + 12 + length);
        std::uint8_t* p = out.data() + at;
        putBigEndian(p, std::uint32_t(length));
        std::memcpy(p + 4, type, 4);
        if (length)
            std::memcpy(p + 8, data + done, length);
        putBigEndian(p + 8 + length, std::uint32_t(crc32(0, p + 4, uInt(4 + length))));
        done += length;
    } while (done < n);
}

// Deflates `in` as raw deflate data primed with `dict`, appending to `out`: ending in a
// sync flush (byte-aligned, stream still open) unless `last`, which ends the stream.
bool deflateStrip(const std::uint8_t* dict, std::size_t dictLength, const std::uint8_t* in,
                  std::size_t inLength, bool last, std::vector<std::uint8_t>& out) {
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, kStrategy) != Z_OK)
        return false;
    struct End {
        z_stream* z;
        ~End() { deflateEnd(z); }
    } end{&z};
    if (dictLength && deflateSetDictionary(&z, dict, uInt(dictLength)) != Z_OK)
        return false;
    const int finalFlush = last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t produced = out.size();
    out.resize(produced + deflateBound(&z, uLong(std::min(inLength, kMaxZlibSlice))) + 16);
    std::size_t consumed = 0;
    for (;;) {
        if (z.avail_in == 0 && consumed < inLength) {
            const std::size_t slice = std::min(inLength - consumed, kMaxZlibSlice);
            z.next_in = const_cast<Bytef*>(in + consumed);
            z.avail_in = uInt(slice);
            consumed += slice;
        }
        if (produced == out.size())
            out.resize(out.size() + std::max<std::size_t>(out.size() / 2, 1 << 16));
        z.next_out = out.data() + produced;
        z.avail_out = uInt(std::min(out.size() - produced, kMaxZlibSlice));
        const int flush = consumed < inLength ? Z_NO_FLUSH : finalFlush;
        const int status = deflate(&z, flush);
        produced = std::size_t(z.next_out - out.data());
        if (status == Z_STREAM_ERROR)
            return false;
        if (flush == Z_FINISH && status == Z_STREAM_END)
            break;
        // A sync flush is complete once deflate leaves output space unused.
        if (flush == Z_SYNC_FLUSH && z.avail_in == 0 && z.avail_out != 0)
            break;
    }
    out.resize(produced);
    return true;
}

struct Strip {
    std::uint64_t first = 0, end = 0;  // rows
    std::vector<std::uint8_t> chunks;  // its IDAT chunks, whole
    uLong adler = 1;                   // of its filtered rows
    std::size_t filteredLength = 0;
    bool ok = false;
};

// The zlib stream header for kLevel: deflate with a 32 KiB window, no preset dictionary
// (the strips' priming is internal to the stream), the level class as zlib states it.
std::array<std::uint8_t, 2> zlibHeader() {
    const unsigned levelClass = kLevel < 2 ? 0 : kLevel < 6 ? 1 : kLevel == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (levelClass << 6);
    header += 31 - header % 31;
    return {std::uint8_t(header >> 8), std::uint8_t(header)};
}

// The chunks Qt's PNG writer puts before the pixels of an sRGB image, so that the files
// read as they always did: the colour profile Qt has for sRGB, named by its description
// and compressed as libpng compresses it (a window just large enough), and the pixel
// density Qt gives a new image.
std::vector<std::uint8_t> iccpChunkData() {
    const QColorSpace srgb(QColorSpace::SRgb);
    const QByteArray profile = srgb.iccProfile();
    QByteArray name = srgb.description().toLatin1().left(79);
    if (name.isEmpty())
        name = "Custom";
    if (profile.isEmpty())
        return {};
    std::vector<std::uint8_t> data(name.begin(), name.end());
    data.push_back(0);  // the name's terminator
    data.push_back(0);  // compression method: deflate
    int windowBits = 9;
    while (windowBits < 15 && (std::size_t(1) << windowBits) < std::size_t(profile.size()) + 262)
        ++windowBits;
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const std::size_t at = data.size();
    data.resize(at + deflateBound(&z, uLong(profile.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(profile.data()));
    z.avail_in = uInt(profile.size());
    z.next_out = data.data() + at;
    z.avail_out = uInt(data.size() - at);
    const int status = deflate(&z, Z_FINISH);
    data.resize(at + z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END)
        return {};
    // libpng then states the smallest window that covers the profile in the header.
    unsigned windowCode = data[at] >> 4, half = 1u << (windowCode + 7);
    while (std::size_t(profile.size()) <= half && half >= 256) {
        --windowCode;
        half >>= 1;
    }
    data[at] = std::uint8_t((data[at] & 0x0f) | (windowCode << 4));
    const unsigned flags = data[at + 1] & 0xe0u;
    data[at + 1] = std::uint8_t(flags + 0x1f - ((unsigned(data[at]) << 8) + flags) % 0x1f);
    return data;
}

// The pHYs chunk's data, or nothing when Qt gives images no density.
std::optional<std::array<std::uint8_t, 9>> physChunkData() {
    const QImage image(1, 1, QImage::Format_RGBA8888);
    const int x = std::max(0, image.dotsPerMeterX()), y = std::max(0, image.dotsPerMeterY());
    if (x == 0 && y == 0)
        return std::nullopt;
    std::array<std::uint8_t, 9> data{};
    putBigEndian(data.data(), std::uint32_t(x));
    putBigEndian(data.data() + 4, std::uint32_t(y));
    data[8] = 1;  // metres
    return data;
}

}  // namespace

std::optional<QByteArray> encodePngRgba8(const std::uint8_t* topRow, std::ptrdiff_t rowStride,
                                         std::uint64_t width, std::uint64_t height) {
    if (!topRow || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return std::nullopt;
    const std::size_t pixelBytes = std::size_t(width) * kBytesPerPixel;
    const std::size_t rowBytes = pixelBytes + 1;  // with the filter byte
    if (rowBytes > std::numeric_limits<std::size_t>::max() / height)
        return std::nullopt;
    const auto row = [&](std::uint64_t y) { return topRow + std::ptrdiff_t(y) * rowStride; };

    try {
        const std::size_t total = rowBytes * height;
        const std::size_t cores = std::size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
        const std::size_t target = std::clamp(total / (4 * cores), kMinStripBytes, kMaxStripBytes);
        const std::uint64_t rowsPerStrip = std::max<std::uint64_t>(1, target / rowBytes);
        const std::uint64_t primingRows = (kWindow + rowBytes - 1) / rowBytes;
        std::vector<Strip> strips(std::size_t((height + rowsPerStrip - 1) / rowsPerStrip));
        for (std::size_t i = 0; i < strips.size(); ++i) {
            strips[i].first = i * rowsPerStrip;
            strips[i].end = std::min(height, (i + 1) * rowsPerStrip);
        }
        const auto header = zlibHeader();

        tbb::parallel_for(std::size_t(0), strips.size(), [&](std::size_t i) {
            Strip& strip = strips[i];
            const std::uint64_t from = strip.first - std::min(strip.first, primingRows);
            std::vector<std::uint8_t> scratch(5 * pixelBytes);
            std::vector<std::uint8_t> filtered((strip.end - from) * rowBytes);
            std::vector<std::uint8_t> zeros(from == 0 ? pixelBytes : 0);
            for (std::uint64_t y = from; y < strip.end; ++y)
                filterRow(row(y), y == 0 ? zeros.data() : row(y - 1), pixelBytes,
                          filtered.data() + (y - from) * rowBytes, scratch.data());

            const std::size_t primed = (strip.first - from) * rowBytes;
            const std::size_t dictLength = std::min(primed, kWindow);
            const std::uint8_t* own = filtered.data() + primed;
            strip.filteredLength = filtered.size() - primed;
            std::vector<std::uint8_t> deflated;
            if (i == 0)
                deflated.assign(header.begin(), header.end());
            if (!deflateStrip(own - dictLength, dictLength, own, strip.filteredLength, i + 1 == strips.size(),
                              deflated))
                return;
            for (std::size_t done = 0; done < strip.filteredLength; done += kMaxZlibSlice)
                strip.adler = adler32(strip.adler, own + done,
                                      uInt(std::min(strip.filteredLength - done, kMaxZlibSlice)));
            appendChunks(strip.chunks, "IDAT", deflated.data(), deflated.size());
            strip.ok = true;
        });

        std::vector<std::uint8_t> head{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        std::uint8_t ihdr[13] = {};
        putBigEndian(ihdr, std::uint32_t(width));
        putBigEndian(ihdr + 4, std::uint32_t(height));
        ihdr[8] = 8;  // bits per channel
        ihdr[9] = 6;  // RGBA; compression, filter method and interlace 0
        appendChunks(head, "IHDR", ihdr, sizeof ihdr);
        static const std::vector<std::uint8_t> iccp = iccpChunkData();
        if (!iccp.empty())
            appendChunks(head, "iCCP", iccp.data(), iccp.size());
        if (const auto phys = physChunkData())
            appendChunks(head, "pHYs", phys->data(), phys->size());

        uLong adler = 1;
        std::size_t size = head.size() + 2 * 12 + 4;  // the trailer's IDAT and IEND
        for (const Strip& strip : strips) {
            if (!strip.ok)
                return std::nullopt;
            adler = adler32_combine(adler, strip.adler, z_off_t(strip.filteredLength));
            size += strip.chunks.size();
        }
        std::vector<std::uint8_t> tail;
        std::uint8_t trailer[4];
        putBigEndian(trailer, std::uint32_t(adler));
        appendChunks(tail, "IDAT", trailer, 4);
        appendChunks(tail, "IEND", nullptr, 0);

        QByteArray bytes;
        bytes.resize(qsizetype(size));
        char* p = bytes.data();
        const auto put = [&p](const std::vector<std::uint8_t>& part) {
            std::memcpy(p, part.data(), part.size());
            p += part.size();
        };
        put(head);
        for (const Strip& strip : strips)
            put(strip.chunks);
        put(tail);
        return bytes;
    } catch (const std::exception&) {  // out of memory
        return std::nullopt;
    }
}

std::optional<QByteArray> pngData(const gpu::Texture& texture) {
    if (texture.textureType() != gpu::TextureType::type2D ||
        texture.pixelFormat() != gpu::PixelFormat::rgba8Unorm || texture.width() == 0 || texture.height() == 0)
        return std::nullopt;
    // The image's top row is the texture's last row: row 0 ends up at the bottom.
    const auto* lastRow = reinterpret_cast<const std::uint8_t*>(texture.texelPointer(0, texture.height() - 1, 0));
    return encodePngRgba8(lastRow, -std::ptrdiff_t(texture.bytesPerRow()), texture.width(), texture.height());
}

}  // namespace orbelle::app
