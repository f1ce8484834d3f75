// The colour mapper: parameter buffers and one "colorize" pass per call.
#include "render/ColorMapper.h"

#include "platform/Fatal.h"

#include <cstring>

namespace orbelle::render {

ColorMapper::ColorMapper() : shader_("colorize") {
    gpu::DeviceRef device = gpu::Device::systemDefault();
    if (device) {
        buffers_[0] = device->newBufferWithLength(48);
        buffers_[1] = device->newBufferWithLength(8);
    }
    if (buffers_[0] && buffers_[1])
        queue_ = device->newCommandQueue();
    if (!queue_)
        platform::fatalError(platform::noDeviceMessage);
}

void ColorMapper::colorize(const data::Map& map, const Colormap& colormap, const QColor& mincolor,
                           const QColor& maxcolor, const QColor& nancolor, double low, double high) const {
    const std::array<float, 4> colors[3] = {rgbaComponents(mincolor), rgbaComponents(maxcolor),
                                            rgbaComponents(nancolor)};
    std::memcpy(buffers_[0]->contents(), colors, sizeof colors);
    const float range[2] = {static_cast<float>(low), static_cast<float>(high)};
    std::memcpy(buffers_[1]->contents(), range, sizeof range);

    const gpu::CommandBufferRef commandBuffer = queue_->commandBuffer();
    if (!commandBuffer)
        return;
    // A map too large for the device has no buffer or texture and stays undrawn.
    const gpu::BufferRef values = map.buffer();
    const gpu::TextureRef texture = map.texture();
    if (!values || !texture)
        return;
    const auto nside = static_cast<std::uint64_t>(map.nside());
    // The two small buffers are captured when the pass is encoded, so the next call's
    // colours cannot reach this pass while it is pending.
    shader_.encode(commandBuffer, {values, buffers_[0], buffers_[1]}, {colormap.texture(), texture},
                   gpu::Size{nside, nside, 12});
    commandBuffer->commit();
}

}  // namespace orbelle::render
