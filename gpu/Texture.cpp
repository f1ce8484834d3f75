// Texture storage and the CPU's region copies.
#include "gpu/Texture.h"

#include "gpu/Memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace orbelle::gpu {

// Gives each texture one zeroed block and copies rectangles of texels between it and caller
// memory, row by row. The constructor settles the dimensions first, because the storage size and
// every texel address derive from them. Copies in both directions share one bounds check and
// return silently when it fails.
TextureDescriptor TextureDescriptor::texture2D(PixelFormat format, std::uint64_t width, std::uint64_t height,
                                               bool mipmapped) {
    TextureDescriptor d;
    d.textureType = TextureType::type2D;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.mipmapped = mipmapped;
    return d;
}

Texture::Texture(const TextureDescriptor& descriptor) : desc_(descriptor) {
    // Unused dimensions become 1 before allocatedSize() multiplies them: a 1-D descriptor with
    // height 8 still gets one row.
    if (desc_.textureType == TextureType::type1D)
        desc_.height = 1;
    if (desc_.textureType != TextureType::type2DArray)
        desc_.arrayLength = 1;
    storage_.reset(static_cast<std::byte*>(detail::allocateZeroed(allocatedSize())));
    if (!storage_)
        throw std::bad_alloc();
}

void Texture::Free::operator()(std::byte* p) const { std::free(p); }

namespace {

bool inside(const Region& r, std::uint64_t width, std::uint64_t height) {
    // Subtracting only after the origin is known to fit avoids the unsigned wrap-around that
    // origin + size could have. With width 100 and origin 90, a size of 10 passes and 11 fails.
    return r.origin.x <= width && r.size.width <= width - r.origin.x && r.origin.y <= height &&
           r.size.height <= height - r.origin.y && r.size.depth == 1 && r.origin.z == 0;
}

}  // namespace

void Texture::replaceRegion(const Region& region, std::uint64_t mipmapLevel, std::uint64_t slice, const void* bytes,
                            std::size_t rowBytes, std::size_t /*imageBytes*/) {
    if (mipmapLevel != 0 || slice >= desc_.arrayLength || !inside(region, desc_.width, desc_.height))
        return;
    const auto* src = static_cast<const std::byte*>(bytes);
    // rowBytes is only the stride in the caller's memory: 10 RGBA8 texels copy 40 bytes even when
    // rows lie 256 apart.
    const std::size_t runBytes = region.size.width * bytesPerTexel();
    for (std::uint64_t row = 0; row < region.size.height; ++row)
        std::memcpy(texelPointer(region.origin.x, region.origin.y + row, slice), src + row * rowBytes, runBytes);
}

void Texture::replaceRegion(const Region& region, std::uint64_t mipmapLevel, const void* bytes,
                            std::size_t rowBytes) {
    replaceRegion(region, mipmapLevel, 0, bytes, rowBytes, 0);
}

void Texture::getBytes(void* bytes, std::size_t rowBytes, std::size_t /*imageBytes*/, const Region& region,
                       std::uint64_t mipmapLevel, std::uint64_t slice) const {
    if (mipmapLevel != 0 || slice >= desc_.arrayLength || !inside(region, desc_.width, desc_.height))
        return;
    auto* dst = static_cast<std::byte*>(bytes);
    // Caller bytes between the end of a run and the next row stay untouched.
    const std::size_t runBytes = region.size.width * bytesPerTexel();
    for (std::uint64_t row = 0; row < region.size.height; ++row)
        std::memcpy(dst + row * rowBytes, texelPointer(region.origin.x, region.origin.y + row, slice), runBytes);
}

void Texture::getBytes(void* bytes, std::size_t rowBytes, const Region& region, std::uint64_t mipmapLevel) const {
    getBytes(bytes, rowBytes, 0, region, mipmapLevel, 0);
}

}  // namespace orbelle::gpu
