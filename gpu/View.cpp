// The GPU-backed view: a pool of drawables, the on-demand display timer and the hand-off
// of a completed frame's pixels to paintEvent.
#include "gpu/View.h"

#include "gpu/Device.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace orbelle::gpu {

View::View(QWidget* parent) : QWidget(parent), self_(std::make_shared<View*>(this)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000 / preferredFramesPerSecond);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

View::~View() {
    *self_ = nullptr;  // completion hand-offs still queued find no widget
    timer_.stop();
}

QSize View::drawableSize() const {
    const qreal ratio = devicePixelRatioF();
    return {qRound(width() * ratio), qRound(height() * ratio)};
}

TextureRef View::currentDrawable() {
    const QSize size = drawableSize();
    if (size.isEmpty())
        return nullptr;
    const auto w = static_cast<std::uint64_t>(size.width());
    const auto h = static_cast<std::uint64_t>(size.height());
    for (Slot& slot : slots_) {
        if (slot.inFlight || (slot.texture && slot.texture == shown_))
            continue;
        if (!slot.texture || slot.texture->width() != w || slot.texture->height() != h) {
            slot.texture = nullptr;
            if (const DeviceRef device = Device::systemDefault()) {
                TextureDescriptor descriptor = TextureDescriptor::texture2D(PixelFormat::rgba8Unorm, w, h, false);
                descriptor.usage = textureUsageShaderRead | textureUsageShaderWrite;
                slot.texture = device->newTextureWithDescriptor(descriptor);
            }
            if (!slot.texture)
                return nullptr;  // too large or no device: no frame until the size changes
        }
        return slot.texture;
    }
    // Every drawable is on its way to the screen: try again at the next tick.
    needsDisplay_ = true;
    ensureTimer();
    return nullptr;
}

void View::present(const CommandBufferRef& commandBuffer, const TextureRef& drawable) {
    if (!commandBuffer || !drawable)
        return;
    for (Slot& slot : slots_)
        if (slot.texture == drawable)
            slot.inFlight = true;
    std::erase_if(pending_, [](const CommandBufferRef& buffer) {
        return buffer->status() == CommandBufferStatus::completed;
    });
    pending_.push_back(commandBuffer);
    ++framesDrawn_;
    // The handler runs on the device's worker; the pixels are taken up on the main thread.
    commandBuffer->addCompletedHandler([self = self_, drawable](CommandBuffer&) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, drawable] {
                if (View* view = *self)
                    view->shown(drawable);
            },
            Qt::QueuedConnection);
    });
}

void View::shown(const TextureRef& drawable) {
    for (Slot& slot : slots_)
        if (slot.texture == drawable)
            slot.inFlight = false;
    shown_ = drawable;
    update();
}

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    ensureTimer();
}

void View::ensureTimer() {
    if (!timer_.isActive())
        timer_.start();
}

void View::tick() {
    if (!isVisible()) {
        timer_.stop();  // showEvent asks for a frame again
        return;
    }
    if (needsDisplay_ || isAnimating())
        drawFrame();
    else
        timer_.stop();  // nothing moves: no ticks until setNeedsDisplay()
}

void View::drawFrame() {
    needsDisplay_ = false;
    draw();
}

void View::waitForFrames() {
    for (const CommandBufferRef& buffer : pending_)
        buffer->waitUntilCompleted();
    pending_.clear();
}

void View::paintEvent(QPaintEvent*) {
    if (!shown_)
        return;
    const TextureRef texture = shown_;
    const QImage image(reinterpret_cast<const uchar*>(texture->texelPointer(0, 0, 0)),
                       static_cast<int>(texture->width()), static_cast<int>(texture->height()),
                       static_cast<qsizetype>(texture->bytesPerRow()), QImage::Format_RGBA8888);
    QPainter painter(this);
    painter.drawImage(QRectF(rect()), image, QRectF(image.rect()));
}

void View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setNeedsDisplay();
}

void View::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setNeedsDisplay();
}

}  // namespace orbelle::gpu
