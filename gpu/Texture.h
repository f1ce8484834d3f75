// 1-D, 2-D and 2-D array textures in RGBA32Float or RGBA8Unorm.
//
// Layout in memory: slice after slice, each slice row after row (row 0 first),
// each row `width` texels with no padding. Kernels reach texels through
// texelPointer(); the CPU copies regions in and out.
#pragma once

#include "gpu/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orbelle::gpu {

struct TextureDescriptor {
    TextureType textureType = TextureType::type2D;
    PixelFormat pixelFormat = PixelFormat::rgba8Unorm;
    std::uint64_t width = 1;
    std::uint64_t height = 1;
    std::uint64_t arrayLength = 1;
    bool mipmapped = false;
    unsigned usage = textureUsageShaderRead;

    static TextureDescriptor texture2D(PixelFormat format, std::uint64_t width, std::uint64_t height,
                                       bool mipmapped);
};

class Texture {
public:
    // Made by Device. Throws std::bad_alloc when the storage cannot be had.
    explicit Texture(const TextureDescriptor& descriptor);

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    TextureType textureType() const { return desc_.textureType; }
    PixelFormat pixelFormat() const { return desc_.pixelFormat; }
    unsigned usage() const { return desc_.usage; }
    std::uint64_t width() const { return desc_.width; }
    std::uint64_t height() const { return desc_.height; }
    // 1 for every texture type of this device (depth belongs to 3-D textures).
    std::uint64_t depth() const { return 1; }
    std::uint64_t arrayLength() const { return desc_.arrayLength; }

    std::size_t bytesPerTexel() const { return gpu::bytesPerTexel(desc_.pixelFormat); }
    std::size_t bytesPerRow() const { return bytesPerTexel() * desc_.width; }
    std::size_t bytesPerImage() const { return bytesPerRow() * desc_.height; }

    // Copies `bytes` (rows `bytesPerRow` apart, images `bytesPerImage` apart) into the region of
    // one slice. A region outside the texture is ignored.
    void replaceRegion(const Region& region, std::uint64_t mipmapLevel, std::uint64_t slice,
                       const void* bytes, std::size_t bytesPerRow, std::size_t bytesPerImage);
    void replaceRegion(const Region& region, std::uint64_t mipmapLevel, const void* bytes,
                       std::size_t bytesPerRow);

    // Copies the region of one slice out to `bytes`. A region outside the texture is ignored.
    void getBytes(void* bytes, std::size_t bytesPerRow, std::size_t bytesPerImage, const Region& region,
                  std::uint64_t mipmapLevel, std::uint64_t slice) const;
    void getBytes(void* bytes, std::size_t bytesPerRow, const Region& region,
                  std::uint64_t mipmapLevel) const;

    // Raw storage for kernels and blits.
    std::byte* texelPointer(std::uint64_t x, std::uint64_t y, std::uint64_t slice) {
        return storage_.get() + slice * bytesPerImage() + y * bytesPerRow() + x * bytesPerTexel();
    }
    const std::byte* texelPointer(std::uint64_t x, std::uint64_t y, std::uint64_t slice) const {
        return storage_.get() + slice * bytesPerImage() + y * bytesPerRow() + x * bytesPerTexel();
    }
    std::size_t allocatedSize() const { return bytesPerImage() * desc_.arrayLength; }

private:
    struct Free {
        void operator()(std::byte* p) const;
    };
    TextureDescriptor desc_;
    std::unique_ptr<std::byte[], Free> storage_;
};

using TextureRef = std::shared_ptr<Texture>;

}  // namespace orbelle::gpu
