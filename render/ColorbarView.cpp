// The colour-bar view: its set-up, the bar transform, the pass, the frame and the
// offscreen render.
#include "render/ColorbarView.h"

#include "gpu/Device.h"
#include "platform/Fatal.h"

#include <cstring>

namespace orbelle::render {

// Draws a colour table as a bar into the view's own drawable or a caller's texture. awakeFromNib()
// has to run first: it makes the queue and the two parameter buffers, and until then the drawing
// methods return without effect. The setters store a changed value and request a frame. draw() and
// render() each open a command buffer, let encode() fill the parameters and record the pass, then
// commit; only render() waits for the result.
ColorbarView::ColorbarView(QWidget* parent)
    : gpu::View(parent), shader_("colorbar"), colormap_(render::colormap(data::ColorScheme::planck)) {}

void ColorbarView::awakeFromNib() {
    const gpu::DeviceRef device = gpu::Device::systemDefault();
    if (!device)
        platform::fatalError(platform::noDeviceMessage);
    gpu::BufferRef transform = device->newBufferWithLength(24);
    if (!transform)
        platform::fatalError(platform::noDeviceMessage);
    gpu::BufferRef background = device->newBufferWithLength(16);
    if (!background)
        platform::fatalError(platform::noDeviceMessage);
    gpu::CommandQueueRef queue = device->newCommandQueue();
    if (!queue)
        platform::fatalError(platform::noDeviceMessage);
    queue_ = std::move(queue);
    // Index 0 holds the transform and index 1 the background, the order in which encode() fills
    // and binds them.
    buffers_ = {std::move(transform), std::move(background)};
    setNeedsDisplay();
}

void ColorbarView::setColormap(ColormapRef colormap) {
    // Compared by pointer: colormap() returns one shared map per scheme, so BarView::updateView()
    // can push the same scheme at every update without causing a frame. Null is ignored, which
    // leaves the last map in place.
    if (colormap == colormap_ || !colormap)
        return;
    colormap_ = std::move(colormap);
    setNeedsDisplay();
}

void ColorbarView::setPadding(double padding) {
    if (padding == padding_)
        return;
    padding_ = padding;
    setNeedsDisplay();
}

void ColorbarView::setBackground(const Float4& background) {
    if (background.x == background_.x && background.y == background_.y && background.z == background_.z &&
        background.w == background_.w)
        return;
    background_ = background;
    setNeedsDisplay();
}

BarTransform ColorbarView::transform(std::optional<double> width, std::optional<double> height,
                                     std::optional<double> padding) const {
    const QSize size = drawableSize();
    const double w = width.value_or(size.width());
    const double h = height.value_or(size.height());
    const double p = padding.value_or(padding_);
    // 1/g is the bar's length in pixels, so the larger g picks the shorter bar, the one within
    // both limits, w / (1 + p) and 30 h. With w = 330, h = 20, p = 0.1, g1 = 1/300 wins over g2 =
    // 1/600: 300 long, 10 thick.
    const double g1 = (p + 1) / w;
    const double g2 = 0.03333333333333333 / h;
    const double g = g1 <= g2 ? g2 : g1;  // the larger; a NaN g1 is kept
    BarTransform t;
    t.column0 = {static_cast<float>(g), 0};
    t.column1 = {0, static_cast<float>(-30 * g)};
    // Maps the target's centre to (0.5, 0.5). In the same example the offset is (-0.05, 1.5): u
    // goes from 0 at x = 15 to 1 at x = 315, and v from 1 at y = 5 to 0 at y = 15.
    t.offset = {static_cast<float>(0.5 - g * w / 2), static_cast<float>(0.5 + 15 * g * h)};
    return t;
}

// The two parameter buffers are captured by the device when the pass is encoded, so the
// next frame may rewrite them while this one is pending.
void ColorbarView::encode(const gpu::CommandBufferRef& commandBuffer, const gpu::TextureRef& texture,
                          std::optional<BarTransform> transform, std::optional<Float4> background) {
    if (!commandBuffer || !texture || buffers_.size() < 2 || !colormap_)
        return;
    const BarTransform t = transform ? *transform : this->transform();
    const Float4 b = background.value_or(background_);
    std::memcpy(buffers_[0]->contents(), &t, sizeof t);
    std::memcpy(buffers_[1]->contents(), &b, sizeof b);
    shader_.encode(commandBuffer, buffers_, {colormap_->texture(), texture});
}

void ColorbarView::render(const gpu::TextureRef& texture) {
    if (!texture || !queue_)
        return;
    // Sized from the texture, as absent values would mean the drawable's size. A 300 x 10 texture
    // gives g1 = g2 = 1/300, a bar that fills it.
    const BarTransform t = transform(static_cast<double>(texture->width()), static_cast<double>(texture->height()), 0.0);
    const gpu::CommandBufferRef commandBuffer = queue_->commandBuffer();
    if (!commandBuffer)
        return;
    encode(commandBuffer, texture, t, background_);
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
}

void ColorbarView::draw() {
    const gpu::TextureRef drawable = currentDrawable();
    if (!drawable || !queue_)
        return;
    const gpu::CommandBufferRef commandBuffer = queue_->commandBuffer();
    if (!commandBuffer)
        return;
    encode(commandBuffer, drawable);
    present(commandBuffer, drawable);
    commandBuffer->commit();
}

}  // namespace orbelle::render
