// The GPU-backed view: a widget whose picture is a texture that compute passes write.
// A display timer at 60 frames a second draws a frame only when something the view draws
// has changed (setNeedsDisplay) or an animation is moving, so a still picture costs nothing.
#pragma once

#include "gpu/CommandBuffer.h"
#include "gpu/Texture.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

namespace orbelle::gpu {

class View : public QWidget {
public:
    static constexpr int preferredFramesPerSecond = 60;

    explicit View(QWidget* parent = nullptr);
    // Waits for the frames still in flight: their completion hands pixels to this widget.
    ~View() override;

    // The size of the drawables in device pixels (the widget's size times its pixel ratio).
    QSize drawableSize() const;

    // A texture of drawableSize() in RGBA8Unorm to draw the next frame into, or null when
    // the view has no size or every drawable is still in use (the frame is then skipped).
    // The texture's row 0 is shown as the top row of the widget.
    TextureRef currentDrawable();

    // After the passes of a frame are encoded into `commandBuffer` (and before it is
    // committed): shows `drawable` once the command buffer has completed.
    void present(const CommandBufferRef& commandBuffer, const TextureRef& drawable);

    // Asks for a frame at the next tick of the display timer.
    void setNeedsDisplay();

    // One tick of the display timer: draws a frame when one is needed or the view animates
    // (and the widget is visible). Public so that tests can step the timer.
    void tick();
    // Draws one frame now, whatever changed.
    void drawFrame();

    // Frames presented so far.
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // The drawable shown last, or null before the first frame completed.
    const TextureRef& presentedDrawable() const { return shown_; }
    // Blocks until every frame encoded so far has completed.
    void waitForFrames();

protected:
    // Encodes and commits one frame: typically currentDrawable(), a command buffer, the
    // passes, present(), commit(). Called by drawFrame() and tick().
    virtual void draw() = 0;
    // True while the picture moves on its own (the view then draws at every tick).
    virtual bool isAnimating() const { return false; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ensureTimer();
    void shown(const TextureRef& drawable);

    static constexpr std::size_t drawableCount = 3;
    struct Slot {
        TextureRef texture;
        bool inFlight = false;
    };
    std::array<Slot, drawableCount> slots_{};
    TextureRef shown_;
    std::vector<CommandBufferRef> pending_;
    QTimer timer_;
    bool needsDisplay_ = true;
    std::uint64_t framesDrawn_ = 0;
    // Outlives the widget for completion handlers that were already posted.
    std::shared_ptr<View*> self_;
};

}  // namespace orbelle::gpu
