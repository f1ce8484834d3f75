// One colour scheme's lookup table with its GPU texture, the shared colour map of
// each scheme, and the conversion of toolkit colours into the floats GPU passes get.
#pragma once

#include "data/Preference.h"
#include "gpu/Texture.h"
#include "render/ColorTables.h"

#include <QColor>

#include <array>
#include <memory>
#include <mutex>

namespace orbelle::render {

class Colormap {
public:
    explicit Colormap(ColorTable lut) : lut_(std::move(lut)) {}

    Colormap(const Colormap&) = delete;
    Colormap& operator=(const Colormap&) = delete;

    const ColorTable& lut() const { return lut_; }

    // The table as a 1-D RGBA32Float texture, one texel per entry, made on the first
    // request (from any thread) and the same object afterwards. Stops the program
    // when there is no device.
    gpu::TextureRef texture() const;

    // The first and last entries as sRGB colours: the scheme's default min and max colours.
    QColor firstColor() const { return color(lut_.front()); }
    QColor lastColor() const { return color(lut_.back()); }

    // An entry as an sRGB colour, its four floats as red, green, blue and opacity.
    static QColor color(const ColorEntry& entry);

private:
    ColorTable lut_;
    mutable std::once_flag textureOnce_;
    mutable gpu::TextureRef texture_;
};

using ColormapRef = std::shared_ptr<Colormap>;

// The one colour map of a scheme, made on first use and kept for the process.
const ColormapRef& colormap(data::ColorScheme scheme);

// A colour as (red, green, blue, alpha) floats in the device's RGB space (on this
// platform the sRGB the colour is given in, after conversion from any other model),
// or all zero when the colour is invalid.
std::array<float, 4> rgbaComponents(const QColor& color);

}  // namespace orbelle::render
