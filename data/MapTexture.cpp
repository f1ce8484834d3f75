// What every map kind shares: the colour texture (one RGBA8Unorm slice of
// nside x nside texels per HEALPix base face) and the device its GPU objects need.
#include "data/Map.h"

#include "platform/Fatal.h"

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

gpu::DeviceRef requireDevice() {
    gpu::DeviceRef device = gpu::Device::systemDefault();
    if (!device)
        platform::fatalError("Metal Framework could not be initalized");
    return device;
}

}  // namespace orbelle::data
