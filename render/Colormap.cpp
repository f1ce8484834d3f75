// Colour maps: lazily made table textures, one shared map per scheme, colour conversion.
#include "render/Colormap.h"

#include "gpu/Device.h"
#include "platform/Fatal.h"

namespace orbelle::render {

gpu::TextureRef Colormap::texture() const {
    // Two threads asking first at once: one makes the texture, the other waits for it.
    std::call_once(textureOnce_, [this] {
        gpu::TextureDescriptor descriptor =
            gpu::TextureDescriptor::texture2D(gpu::PixelFormat::rgba32Float, lut_.size(), 1, false);
        descriptor.textureType = gpu::TextureType::type1D;
        descriptor.usage = gpu::textureUsageShaderRead;
        gpu::DeviceRef device = gpu::Device::systemDefault();
        gpu::TextureRef texture = device ? device->newTextureWithDescriptor(descriptor) : nullptr;
        if (!texture)
            platform::fatalError(platform::noDeviceMessage);
        texture->replaceRegion(gpu::Region::make1D(0, lut_.size()), 0, lut_.data(), sizeof(ColorEntry) * lut_.size());
        texture_ = std::move(texture);
    });
    return texture_;
}

QColor Colormap::color(const ColorEntry& entry) {
    return QColor::fromRgbF(entry[0], entry[1], entry[2], entry[3]);
}

namespace {

// Made on first use and never freed: colour passes may still hold it at exit.
template <data::ColorScheme scheme>
const ColormapRef& schemeColormap() {
    static const ColormapRef* shared = new ColormapRef(std::make_shared<Colormap>(colorTable(scheme)));
    return *shared;
}

}  // namespace

const ColormapRef& colormap(data::ColorScheme scheme) {
    using enum data::ColorScheme;
    switch (scheme) {
    case planck: return schemeColormap<planck>();
    case cmb: return schemeColormap<cmb>();
    case grey: return schemeColormap<grey>();
    case hot: return schemeColormap<hot>();
    case cold: return schemeColormap<cold>();
    case freq: return schemeColormap<freq>();
    case grv: return schemeColormap<grv>();
    case bgry: return schemeColormap<bgry>();
    }
    return schemeColormap<planck>();
}

std::array<float, 4> rgbaComponents(const QColor& color) {
    if (!color.isValid())
        return {0, 0, 0, 0};
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

}  // namespace orbelle::render
