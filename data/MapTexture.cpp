// What every map kind shares: the colour texture (one RGBA8Unorm slice of
// nside x nside texels per HEALPix base face) and the device its GPU objects need.
#include "data/Map.h"

#include "platform/Fatal.h"

#include <cstdio>

namespace orbelle::data {

// Gives null both without a device and when the device refuses (nside above its
// texture limit, no memory); the maps' texture() tells the two apart, stopping the
// program in the first case and leaving the map undrawn in the second.
gpu::TextureRef makeMapTexture(std::int64_t nside) {
    const gpu::DeviceRef device = gpu::Device::systemDefault();
    if (!device || nside <= 0)
        return nullptr;
    const auto side = static_cast<std::uint64_t>(nside);
    gpu::TextureDescriptor descriptor =
        gpu::TextureDescriptor::texture2D(gpu::PixelFormat::rgba8Unorm, side, side, false);
    descriptor.textureType = gpu::TextureType::type2DArray;
    descriptor.usage = gpu::textureUsageShaderRead | gpu::textureUsageShaderWrite;
    descriptor.arrayLength = 12;
    return device->newTextureWithDescriptor(descriptor);
}

gpu::TextureRef MapTextureSlot::texture(std::int64_t nside, std::atomic<bool>& reported) const {
    std::lock_guard lock(mutex_);
    if (!texture_) {
        requireDevice();
        texture_ = makeMapTexture(nside);
        if (!texture_)
            reportRefusal(reported, nside, static_cast<std::uint64_t>(4 * 12 * nside * nside), "colour texture");
    }
    return texture_;
}

void MapTextureSlot::release() const {
    std::lock_guard lock(mutex_);
    texture_.reset();
}

void reportRefusal(std::atomic<bool>& reported, std::int64_t nside, std::uint64_t bytes, const char* what) {
    if (reported.exchange(true))
        return;
    std::fprintf(stderr, "Orbelle: the map of nside %lld is not drawn: the device refused its %s of %llu bytes\n",
                 static_cast<long long>(nside), what, static_cast<unsigned long long>(bytes));
    std::fflush(stderr);
}

gpu::DeviceRef requireDevice() {
    gpu::DeviceRef device = gpu::Device::systemDefault();
    if (!device)
        platform::fatalError(platform::noDeviceMessage);
    return device;
}

}  // namespace orbelle::data
