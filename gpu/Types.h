// Plain values of the compute device: sizes, origins, regions, formats.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbelle::gpu {

// Three counts: width, height, depth (a GPU grid or threadgroup shape).
struct Size {
    std::uint64_t width = 1;
    std::uint64_t height = 1;
    std::uint64_t depth = 1;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Origin {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint64_t z = 0;
    friend bool operator==(const Origin&, const Origin&) = default;
};

struct Region {
    Origin origin;
    Size size;
    static Region make1D(std::uint64_t x, std::uint64_t width) { return {{x, 0, 0}, {width, 1, 1}}; }
    static Region make2D(std::uint64_t x, std::uint64_t y, std::uint64_t width, std::uint64_t height) {
        return {{x, y, 0}, {width, height, 1}};
    }
};

enum class PixelFormat {
    rgba32Float,  // four 32-bit floats per texel, 16 bytes
    rgba8Unorm,   // four 8-bit normalised channels, 4 bytes, R first in memory
};

constexpr std::size_t bytesPerTexel(PixelFormat format) {
    return format == PixelFormat::rgba32Float ? 16 : 4;
}

enum class TextureType { type1D, type2D, type2DArray };

// Usage bits, as a GPU would declare them; the CPU device records but does not enforce them.
enum TextureUsage : unsigned {
    textureUsageShaderRead = 1u << 0,
    textureUsageShaderWrite = 1u << 1,
    textureUsageRenderTarget = 1u << 2,
};

// The largest texture side the device accepts, in texels.
inline constexpr std::uint64_t maxTextureSide = 16384;

}  // namespace orbelle::gpu
