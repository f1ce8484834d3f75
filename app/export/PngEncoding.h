// A PNG encoder for 8-bit RGBA pictures that uses every core (the rows are filtered and
// deflated in strips in parallel, and the strips are joined into one zlib stream), and
// the PNG file of a texture.
#pragma once

#include "gpu/Texture.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orbelle::app {

// The bytes of a PNG file (8-bit RGBA, straight alpha, with an sRGB chunk) of a picture
// `width` × `height` pixels whose top row starts at `topRow` and whose next rows lie
// `rowStride` bytes apart (negative for a picture stored bottom row first). Each row holds
// `width` pixels of four bytes R, G, B, A. Nothing for an empty picture, a side above
// 2^31 − 1 (PNG's limit), or when memory runs out. Any thread; the pixels must not change
// while it runs.
std::optional<QByteArray> encodePngRgba8(const std::uint8_t* topRow, std::ptrdiff_t rowStride,
                                         std::uint64_t width, std::uint64_t height);

// A PNG file's bytes (8-bit RGBA, tagged sRGB) of a 2-D RGBA8Unorm texture, or
// nothing when the texture has another format or encoding fails. The texture's
// row 0 becomes the bottom row of the image. Any thread.
std::optional<QByteArray> pngData(const gpu::Texture& texture);

}  // namespace orbelle::app
