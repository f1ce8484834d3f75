// The map view: draws the window's map (or the bare grid) through one of the eight
// projections with rotation, zoom and light, glides between viewpoints on a damped spring,
// turns pointer and trackpad input into writes of the window state, and renders offscreen.
#pragma once

#include "data/Map.h"
#include "data/Preference.h"
#include "gpu/CommandBuffer.h"
#include "gpu/Texture.h"
#include "gpu/View.h"
#include "platform/DefaultsStore.h"
#include "render/MapView.h"
#include "render/MetalKernel.h"
#include "render/ProjectionGeometry.h"

#include <QPointF>
#include <QWheelEvent>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace orbelle::render {

// Four floats as the kernels receive them: a colour (red, green, blue, alpha), or the light
// (a sky direction in x, y, z and the amount 0...1 in w).
using Float4 = kernels::float4;

class ProjectedView : public gpu::View {
public:
    // Every field at its initial value and the sixteen projection kernels compiled (fatal
    // when the device or a kernel is missing). No GPU resources yet: see awakeFromNib().
    explicit ProjectedView(QWidget* parent = nullptr);
    ~ProjectedView() override;

    // The GPU set-up: the parameter buffers (24, 48, 16, 16 bytes) and the command queue;
    // fatal "Metal Framework could not be initalized" when one is missing.
    void awakeFromNib();

    // --- fields -------------------------------------------------------------------
    const data::MapRef& map() const { return map_; }
    void setMap(data::MapRef map);
    // The copy of the bridge's bindings the input handlers write through; none before
    // the bridge has published the view.
    const std::optional<MapBindings>& mapview() const { return mapview_; }
    void setMapview(std::optional<MapBindings> mapview) { mapview_ = std::move(mapview); }
    const gpu::CommandQueueRef& queue() const { return queue_; }
    const std::vector<gpu::BufferRef>& buffers() const { return buffers_; }
    // (grid, data) kernels per projection, in case order.
    const std::vector<std::pair<MetalKernel, MetalKernel>>& shaders() const { return shaders_; }
    data::Projection projection() const { return projection_; }
    void setProjection(data::Projection projection);
    double magnification() const { return magnification_; }
    void setMagnification(double magnification);
    double padding() const { return padding_; }
    void setPadding(double padding);
    bool spin() const { return spin_; }
    void setSpin(bool spin);

    // The view transform of a target (viewTransform() in ProjectionGeometry.h). Absent
    // width and height are the drawable's (device pixels), absent magnification and padding
    // the view's, an absent `inside` the stored "viewFromInside" setting read now.
    ViewTransform transform(std::optional<double> width, std::optional<double> height,
                            std::optional<double> magnification, double shiftX, double shiftY,
                            std::optional<double> padding, int anchor, std::optional<bool> inside,
                            bool flipY) const;

    const Matrix3& rotation() const { return rotation_; }
    void setRotation(const Matrix3& rotation);
    const Float4& background() const { return background_; }
    void setBackground(const Float4& background);
    const Float4& lightsource() const { return lightsource_; }
    void setLightsource(const Float4& lightsource);
    Vector3 w() const { return w_; }
    void setW(Vector3 w);
    Vector3 omega() const { return omega_; }
    void setOmega(Vector3 omega);
    Vector3 target() const { return target_; }
    void setTarget(Vector3 target);
    static constexpr float gamma = 8;   // damping of the spring
    static constexpr float kappa = 16;  // stiffness (gamma^2 = 4 kappa: critically damped)

    // One drift-kick-drift step of the spring, h seconds.
    void step(double h);
    // Advances the spring by dt seconds in n substeps of Yoshida's sixth-order composition.
    void advance(int n, double dt);
    double lastframe() const { return lastframe_; }
    void setLastframe(double lastframe) { lastframe_ = lastframe; }

    // Fills the parameter buffers (the given values, else the view's own; the light only
    // while the stored "lighting" is on) and encodes one projection pass into `texture`.
    // Never commits. Nothing is encoded before awakeFromNib().
    void encode(const gpu::CommandBufferRef& commandBuffer, const gpu::TextureRef& texture,
                std::optional<ViewTransform> transform = std::nullopt, std::optional<Matrix3> rotation = std::nullopt,
                std::optional<Float4> background = std::nullopt, std::optional<Float4> lightsource = std::nullopt);
    // Draws the current picture into `texture` (row 0 the south end: padding 0, flipY
    // false) and waits until it is done. Leaves the texture as it was without a queue.
    void render(const gpu::TextureRef& texture, int anchor = 4, double shiftX = 0, double shiftY = 0);

    // The sky direction under a pointer position in widget coordinates, or nothing off the
    // map. The position is taken at the centre of the device pixel it falls in, the point
    // at which the frame's pass sampled that pixel, so the read-out names what is drawn there.
    std::optional<Direction> direction(QPointF position) const;
    // The same for a position in device pixels of the drawable, taken as it is.
    std::optional<Direction> direction(double bx, double by) const;

    // --- input (the Qt event handlers translate events into these) -----------------
    // Right button released: recentre on the clicked point; Alt keeps the azimuth.
    void rightMouseUp(QPointF position, Qt::KeyboardModifiers modifiers);
    // Pointer moved over the view: the cursor read-out.
    void mouseMoved(QPointF position);
    // The crosshair while the stored "cursor" is on.
    void cursorUpdate();
    // Pinch: magnification += amount, kept within 0...10.
    void magnify(double amount);
    // Two-finger rotation by `degrees`, counter-clockwise positive: turns the azimuth.
    void rotate(double degrees);
    // Scroll while animating: a nudge of the spring, smaller when zoomed in.
    void scrollWheel(double deltaX, double deltaY);

    // The scroll amounts of a wheel event, in the units scrollWheel() expects: pixel deltas
    // where the device gives them, else angle deltas, to the same feel.
    static QPointF scrollDeltas(const QWheelEvent& event);
    // The zoom increment of a Ctrl+wheel event (a pinch fraction).
    static double wheelMagnification(const QWheelEvent& event);

    // A monotonic time in seconds.
    static double mediaTime();

protected:
    void draw() override;
    bool isAnimating() const override;

    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void clearHover();
    bool atRest() const;
    void settle();

    data::MapRef map_;
    std::optional<MapBindings> mapview_;
    gpu::CommandQueueRef queue_;
    std::vector<gpu::BufferRef> buffers_;
    std::vector<std::pair<MetalKernel, MetalKernel>> shaders_;
    data::Projection projection_ = data::Preference<data::Projection>::defaultValue;
    double magnification_ = 0;
    double padding_ = 0.1;
    bool spin_ = false;
    Matrix3 rotation_ = identityMatrix();
    Float4 background_{0, 0, 0, 0};
    Float4 lightsource_{0, 0, 0, 0};
    Vector3 w_{0, 0, 0};
    Vector3 omega_{0, 0, 0};
    Vector3 target_{0, 0, 0};
    double lastframe_ = 0;
    bool restedLastFrame_ = false;
    std::vector<platform::DefaultsStore::Token> observers_;
};

}  // namespace orbelle::render
