// The colour step of a window's display pipeline: runs "colorize" to write a map's
// colour texture from its values, a colour table, the colour range and three colours.
#pragma once

#include "data/Map.h"
#include "gpu/Device.h"
#include "render/Colormap.h"
#include "render/MetalKernel.h"

#include <QColor>

#include <array>

namespace orbelle::render {

class ColorMapper {
public:
    // Compiles "colorize" and makes the two parameter buffers and the queue; stops the
    // program when a GPU resource is missing.
    ColorMapper();

    // Commits one colour pass over the 12 nside^2 texels of `map`'s texture: the table
    // spread over [low, high], `mincolor` below, `maxcolor` above, `nancolor` for NaN.
    // Never waits. The pass reads the map's values after every pass committed before
    // it (a pending transform included) and the colours and range of this call.
    void colorize(const data::Map& map, const Colormap& colormap, const QColor& mincolor, const QColor& maxcolor,
                  const QColor& nancolor, double low, double high) const;

    const MetalKernel& shader() const { return shader_; }
    const gpu::CommandQueueRef& queue() const { return queue_; }
    // [0] 48 bytes: min, max and NaN colours as RGBA floats; [1] 8 bytes: low, high.
    const std::array<gpu::BufferRef, 2>& buffers() const { return buffers_; }

private:
    MetalKernel shader_;
    gpu::CommandQueueRef queue_;
    std::array<gpu::BufferRef, 2> buffers_;
};

}  // namespace orbelle::render
