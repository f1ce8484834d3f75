// The colour-bar view: draws the current scheme's colour table as a centred horizontal bar
// on a background with the "colorbar" kernel, on screen and into a given texture.
#pragma once

#include "gpu/CommandBuffer.h"
#include "gpu/Texture.h"
#include "gpu/View.h"
#include "render/Colormap.h"
#include "render/MetalKernel.h"
#include "render/ProjectedView.h"

#include <optional>
#include <vector>

namespace orbelle::render {

// Target pixel (x, y) -> bar coordinates (u, v) = M (x, y) + o; the bar is the unit square,
// u running along it. M is stored column by column, then o: 24 bytes, as the kernel reads it.
struct BarTransform {
    kernels::float2 column0;
    kernels::float2 column1;
    kernels::float2 offset;
};
static_assert(sizeof(BarTransform) == 24);

class ColorbarView : public gpu::View {
public:
    // Initial values and the "colorbar" kernel compiled (fatal without a device or kernel).
    explicit ColorbarView(QWidget* parent = nullptr);

    // The GPU set-up: the 24- and 16-byte parameter buffers and the command queue; fatal
    // "Metal Framework could not be initalized" when one is missing.
    void awakeFromNib();

    const gpu::CommandQueueRef& queue() const { return queue_; }
    const std::vector<gpu::BufferRef>& buffers() const { return buffers_; }
    const MetalKernel& shader() const { return shader_; }
    const ColormapRef& colormap() const { return colormap_; }
    void setColormap(ColormapRef colormap);
    double padding() const { return padding_; }
    void setPadding(double padding);
    const Float4& background() const { return background_; }
    void setBackground(const Float4& background);

    // The bar transform of a width x height target with `padding` (the free space beside the
    // bar as a fraction of its length); absent values are the drawable's size and the view's
    // padding. The bar is as long as the width allows, or 30 times the height, and 1/30 of its
    // length thick, centred.
    BarTransform transform(std::optional<double> width = std::nullopt, std::optional<double> height = std::nullopt,
                           std::optional<double> padding = std::nullopt) const;

    // Encodes one "colorbar" pass into `texture` with the given transform and background, else
    // the drawable's transform and the view's background. Never commits; nothing is encoded
    // before awakeFromNib().
    void encode(const gpu::CommandBufferRef& commandBuffer, const gpu::TextureRef& texture,
                std::optional<BarTransform> transform = std::nullopt,
                std::optional<Float4> background = std::nullopt);
    // Draws a full-width bar (no padding) into `texture` and waits until it is done.
    void render(const gpu::TextureRef& texture);

protected:
    void draw() override;

private:
    gpu::CommandQueueRef queue_;
    std::vector<gpu::BufferRef> buffers_;
    MetalKernel shader_;
    ColormapRef colormap_;
    double padding_ = 0.1;
    Float4 background_{0, 0, 0, 0};
};

}  // namespace orbelle::render
