// The parallel PNG encoder: pictures of one strip and of many decode exactly with libpng
// (which checks every chunk's CRC and the stream's Adler-32) and with Qt, the colour
// chunks are the ones Qt's own writer puts, and pictures PNG cannot hold yield nothing.
#include "app/export/PngEncoding.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace orbelle::app {
namespace {

// A picture with every kind of region a filter choice meets: noise, flat runs, smooth
// ramps in both directions and transparent pixels, so all five filters get used.
std::vector<std::uint8_t> picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    // The buffer is packed, width * 4 bytes per row without padding; callers rely on this when
    // they pass that stride and compare whole buffers. The product is taken in size_t, not in 32
    // bits.
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    // The standard fixes the output of mt19937, so the same seed gives the same picture in every
    // run.
    std::mt19937 random(seed);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
            // Cells are 7 pixels wide and 5 high, and the kind advances by one per cell along
            // either axis: (0, 0) is noise, (7, 0) a ramp across, (7, 5) a ramp down and (21, 0)
            // clear.
            switch ((x / 7 + y / 5) % 4) {
            case 0:  // noise
                for (int c = 0; c < 4; ++c)
                    p[c] = std::uint8_t(random());
                break;
            case 1:  // a ramp across
                // Values wrap modulo 256, so wide pictures get sawtooth ramps: at x = 200 the
                // second byte is 400 - 256 = 144.
                p[0] = std::uint8_t(x), p[1] = std::uint8_t(2 * x), p[2] = std::uint8_t(y), p[3] = 255;
                break;
            case 2:  // a ramp down
                p[0] = std::uint8_t(y * 3), p[1] = 40, p[2] = std::uint8_t(x + y), p[3] = std::uint8_t(128 + y);
                break;
            default:  // clear
                p[0] = p[1] = p[2] = p[3] = 0;
            }
        }
    return rgba;
}

// Decodes through libpng's simplified API into packed RGBA rows, top row first. On failure it
// records a test failure, returns an empty vector and leaves width and height as the caller set
// them.
std::vector<std::uint8_t> decodeWithLibpng(const QByteArray& png, std::uint32_t& width, std::uint32_t& height) {
    png_image image{};
    // libpng refuses a png_image whose version is not set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.constData(), std::size_t(png.size()))) {
        ADD_FAILURE() << image.message;
        return {};
    }
    // The format has to be chosen between the two read calls: PNG_IMAGE_SIZE derives the buffer
    // size from it, and the finishing call converts the pixels to it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << image.message;
        return {};
    }
    width = image.width;
    height = image.height;
    return rgba;
}

// The chunks of a PNG file in order: type and data.
std::vector<std::pair<std::string, QByteArray>> chunks(const QByteArray& png) {
    std::vector<std::pair<std::string, QByteArray>> list;
    // Starts behind the 8-byte signature. Each chunk has 12 bytes around its data: length, type
    // and CRC of 4 bytes each. An IHDR with 13 bytes of data thus moves the position from 8 to 33.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(png.constData() + at);
        // The length is big-endian; the first byte is widened before its shift so that it cannot
        // reach the sign bit of an int.
        const qsizetype length = qsizetype(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        // mid() cuts at the end of the array, so a length that runs past the file yields shorter
        // data, and the step below then ends the loop.
        list.emplace_back(png.mid(at + 4, 4).toStdString(), png.mid(at + 8, length));
        at += 12 + length;
    }
    return list;
}

TEST(PngEncoding, DecodesExactlyWithLibpngAndQt) {
    struct Case {
        std::uint32_t width, height;
        const char* why;
        bool severalStrips;
    };
    // The sizes follow from deflate's 32 KiB window. A one-pixel row takes 5 bytes with its filter
    // byte, so 32768 / 5 is about 6553 rows of priming; a row of 10000 pixels takes 40001 bytes
    // and exceeds the window alone.
    const Case cases[] = {
        {1, 1, "one pixel", false},
        {3, 2, "rows shorter than a pixel's filter reach, one strip", false},
        {1000, 300, "1.2 MB: several strips on any number of cores", true},
        {1, 200000, "rows of five bytes: strips of many rows, primed by thousands of rows", true},
        {10000, 40, "rows longer than the window: priming from part of one row", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The xor gives a fixed seed per case, such as 3 ^ 2 = 1.
        const auto rgba = picture(c.width, c.height, c.width ^ c.height);
        const auto png = encodePngRgba8(rgba.data(), std::ptrdiff_t(c.width) * 4, c.width, c.height);
        ASSERT_TRUE(png);
        ASSERT_TRUE(png->startsWith("\x89PNG\r\n\x1a\n"));
        if (c.severalStrips) {  // the case tests the joins: strips of IDAT chunks and the trailer's
            int idat = 0;
            for (const auto& chunk : chunks(*png))
                idat += chunk.first == "IDAT";
            // One strip and the trailer could account for two IDAT chunks, so it takes a third to
            // show that strips were joined.
            EXPECT_GT(idat, 2);
        }

        std::uint32_t width = 0, height = 0;
        const auto decoded = decodeWithLibpng(*png, width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_TRUE(decoded == rgba);

        // The conversion fixes the byte order to R, G, B, A whatever format Qt's reader chose, so
        // rows can be compared as bytes.
        const QImage image = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(image.size(), QSize(int(c.width), int(c.height)));
        bool same = true;
        for (std::uint32_t y = 0; y < c.height && same; ++y)
            same = std::equal(rgba.begin() + std::ptrdiff_t(y) * c.width * 4,
                              rgba.begin() + std::ptrdiff_t(y + 1) * c.width * 4, image.constScanLine(int(y)));
        EXPECT_TRUE(same);
    }
}

TEST(PngEncoding, ANegativeStrideWritesTheLastRowFirst) {
    const std::uint32_t width = 64, height = 20000;  // several strips
    const auto rgba = picture(width, height, 7);
    const std::ptrdiff_t stride = width * 4;
    // The pointer starts at row 19999, at offset 19999 * 256 = 5119744, and each step goes back
    // 256 bytes, so the row read last is row 0.
    const auto png = encodePngRgba8(rgba.data() + (height - 1) * stride, -stride, width, height);
    ASSERT_TRUE(png);
    std::uint32_t w = 0, h = 0;
    const auto decoded = decodeWithLibpng(*png, w, h);
    // This has to stop the test: the loop below indexes decoded by row, and a failed decode
    // returns it empty.
    ASSERT_EQ(decoded.size(), rgba.size());
    bool flipped = true;
    // Decoded row y must equal source row 19999 - y.
    for (std::uint32_t y = 0; y < height && flipped; ++y)
        flipped = std::equal(decoded.begin() + y * stride, decoded.begin() + (y + 1) * stride,
                             rgba.begin() + (height - 1 - y) * stride);
    EXPECT_TRUE(flipped);
}

TEST(PngEncoding, CarriesTheChunksQtsWriterPutsForSrgb) {
    const auto rgba = picture(40, 30, 3);
    const auto png = encodePngRgba8(rgba.data(), 40 * 4, 40, 30);
    ASSERT_TRUE(png);

    QImage image(40, 30, QImage::Format_RGBA8888);
    for (int y = 0; y < 30; ++y)
        std::copy_n(rgba.begin() + y * 40 * 4, 40 * 4, image.scanLine(y));
    // Without a colour space on the image, Qt's writer would have no sRGB tag to put, and there
    // would be no colour chunks to compare with.
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    QByteArray qt;
    QBuffer buffer(&qt);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QImageWriter(&buffer, "png").write(image));

    // Everything but the pixel data, in order and byte for byte.
    const auto withoutPixels = [](const QByteArray& file) {
        std::vector<std::pair<std::string, QByteArray>> list;
        for (auto& chunk : chunks(file))
            if (chunk.first != "IDAT")
                list.push_back(chunk);
        return list;
    };
    // IHDR is among the chunks that stay, so size, bit depth and colour type must agree too.
    const auto ours = withoutPixels(*png), theirs = withoutPixels(qt);
    std::vector<std::string> ourTypes, theirTypes;
    for (const auto& c : ours)
        ourTypes.push_back(c.first);
    for (const auto& c : theirs)
        theirTypes.push_back(c.first);
    // Equal type lists also mean equal lengths, which the loop below needs to index both lists
    // with i.
    ASSERT_EQ(ourTypes, theirTypes);
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i].second, theirs[i].second) << ours[i].first;
    EXPECT_TRUE(QImage::fromData(*png, "PNG").colorSpace() == QColorSpace(QColorSpace::SRgb));
}

TEST(PngEncoding, NothingForPicturesPngCannotHold) {
    // Four bytes back the calls with a side of 2^31, so the refusal must come from the arguments
    // and not from reading the picture they describe.
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_FALSE(encodePngRgba8(nullptr, 4, 1, 1));
    EXPECT_FALSE(encodePngRgba8(pixel, 4, 0, 1));
    EXPECT_FALSE(encodePngRgba8(pixel, 4, 1, 0));
    // Sides beyond 2^31 − 1 are refused before any pixel is read.
    EXPECT_FALSE(encodePngRgba8(pixel, 4, std::uint64_t(1) << 31, 1));
    // With stride 0 every row would be the same four readable bytes, which leaves the height as
    // the reason to refuse.
    EXPECT_FALSE(encodePngRgba8(pixel, 0, 1, std::uint64_t(1) << 31));
}

gpu::Texture makeTexture(std::uint64_t width, std::uint64_t height, gpu::PixelFormat format) {
    return gpu::Texture(gpu::TextureDescriptor::texture2D(format, width, height, false));
}

// The row is built with four bytes per pixel, so the texture must have a four-byte format.
void fillRow(gpu::Texture& texture, std::uint64_t y, std::array<std::uint8_t, 4> rgba) {
    std::vector<std::uint8_t> row;
    for (std::uint64_t x = 0; x < texture.width(); ++x)
        row.insert(row.end(), rgba.begin(), rgba.end());
    texture.replaceRegion(gpu::Region::make2D(0, y, texture.width(), 1), 0, row.data(), texture.bytesPerRow());
}

TEST(PngData, TheTexturesFirstRowBecomesTheBottomRow) {
    // Unequal sides make swapped width and height show up in the size check.
    auto texture = makeTexture(5, 4, gpu::PixelFormat::rgba8Unorm);
    fillRow(texture, 0, {255, 0, 0, 255});
    for (std::uint64_t y = 1; y < 4; ++y)
        fillRow(texture, y, {0, 0, 255, 255});
    const auto png = pngData(texture);
    ASSERT_TRUE(png);
    ASSERT_TRUE(png->startsWith("\x89PNG\r\n\x1a\n"));
    const QImage image = QImage::fromData(*png, "PNG");
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(5, 4));
    // Every pixel here is opaque, yet the alpha channel must still be written.
    EXPECT_TRUE(image.hasAlphaChannel());
    for (int x = 0; x < 5; ++x) {
        // Image row 3 is the last of four and must hold the red of texture row 0.
        EXPECT_EQ(image.pixelColor(x, 3), QColor(255, 0, 0)) << x;
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(image.pixelColor(x, y), QColor(0, 0, 255)) << x << "," << y;
    }
}

TEST(PngData, KeepsAlphaAndIsTaggedSrgb) {
    auto texture = makeTexture(1, 1, gpu::PixelFormat::rgba8Unorm);
    // The low alpha exposes a premultiplied step: 10 * 40 / 255 rounds to 2, and 2 * 255 / 40
    // gives about 13 instead of 10.
    fillRow(texture, 0, {10, 20, 30, 40});
    const auto png = pngData(texture);
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png, "PNG");
    ASSERT_EQ(image.size(), QSize(1, 1));
    // Straight (not premultiplied) alpha survives the round trip.
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGBA8888).pixelColor(0, 0), QColor(10, 20, 30, 40));
    EXPECT_TRUE(image.colorSpace() == QColorSpace(QColorSpace::SRgb));
    // Either chunk is accepted as the tag; the search runs over the raw bytes of the file.
    EXPECT_TRUE(png->contains("sRGB") || png->contains("iCCP"));
}

TEST(PngData, NothingForTexturesThatAreNotRgba8) {
    auto floats = makeTexture(2, 2, gpu::PixelFormat::rgba32Float);
    EXPECT_FALSE(pngData(floats));
    gpu::TextureDescriptor array;
    array.textureType = gpu::TextureType::type2DArray;
    array.width = 2;
    array.height = 2;
    array.arrayLength = 3;
    EXPECT_FALSE(pngData(gpu::Texture(array)));
}

}  // namespace
}  // namespace orbelle::app
