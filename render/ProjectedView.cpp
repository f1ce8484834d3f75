// The map view: its kernels and parameter buffers, the frame and the offscreen render, the
// spring of the spin animation, and the input handlers that write the window state.
#include "render/ProjectedView.h"

#include "gpu/Device.h"
#include "platform/Fatal.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>

#include <chealpix.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace orbelle::render {

namespace {

// "viewFromInside" reads as true while it has never been written or holds no Boolean
// (the menu's default), so every reader sees the same value.
bool storedViewFromInside() {
    return platform::DefaultsStore::standard().boolForKey(data::keys::viewFromInside, true);
}

bool storedBool(const char* key) { return platform::DefaultsStore::standard().boolForKey(key); }

Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vector3 v) { return std::sqrt(kernels::dot(v, v)); }
Vector3 column(const Matrix3& m, int j) { return {m.columns[j].x, m.columns[j].y, m.columns[j].z}; }

bool same(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool same(const Float4& a, const Float4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
bool same(const Matrix3& a, const Matrix3& b) {
    for (int j = 0; j < 3; ++j)
        if (!same(column(a, j), column(b, j)))
            return false;
    return true;
}

float maxAbs(Vector3 v) { return std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))); }

// The NESTED pixel of a direction for a map of that nside, or -1 when chealpix cannot be
// asked (it ends the process on an angle out of range or a bad nside).
std::int64_t nestedPixel(std::int64_t nside, double theta, double phi) {
    if (nside < 1 || nside > (std::int64_t{1} << 29) || (nside & (nside - 1)) != 0)
        return -1;
    if (!(theta >= 0 && theta <= 3.141592653589793) || !std::isfinite(phi))
        return -1;
    long pixel = -1;
    ang2pix_nest(static_cast<long>(nside), theta, phi, &pixel);
    return pixel;
}

}  // namespace

ProjectedView::ProjectedView(QWidget* parent) : gpu::View(parent) {
    for (const data::Projection projection : data::Preference<data::Projection>::allCases()) {
        const std::string name(data::caseName(projection));
        shaders_.emplace_back(MetalKernel(name + "_grid"), MetalKernel(name + "_data"));
    }
    // The frame reads these two settings when it is encoded; a change must bring a new frame.
    auto& store = platform::DefaultsStore::standard();
    for (const char* key : {data::keys::lighting, data::keys::viewFromInside})
        observers_.push_back(store.addObserver(key, [this](const QVariant&, const QVariant&) {
            QMetaObject::invokeMethod(this, [this] { setNeedsDisplay(); }, Qt::AutoConnection);
        }));
}

ProjectedView::~ProjectedView() {
    auto& store = platform::DefaultsStore::standard();
    for (const auto token : observers_)
        store.removeObserver(token);
}

void ProjectedView::awakeFromNib() {
    const gpu::DeviceRef device = gpu::Device::systemDefault();
    if (!device)
        platform::fatalError(platform::noDeviceMessage);
    std::vector<gpu::BufferRef> buffers;
    for (const std::size_t length : {24, 48, 16, 16}) {
        buffers.push_back(device->newBufferWithLength(length));
        if (!buffers.back())
            platform::fatalError(platform::noDeviceMessage);
    }
    gpu::CommandQueueRef queue = device->newCommandQueue();
    if (!queue)
        platform::fatalError(platform::noDeviceMessage);
    queue_ = std::move(queue);
    buffers_ = std::move(buffers);
    // Mouse moves without a button held reach the view for the cursor read-out.
    setMouseTracking(true);
    setNeedsDisplay();
}

// --- fields ---------------------------------------------------------------------

void ProjectedView::setMap(data::MapRef map) {
    if (map == map_)
        return;
    // The colour texture belongs to the map on screen: the map leaving the view gives it
    // back (a pass still drawing it holds its own share), and is coloured anew when shown again.
    if (map_)
        map_->releaseTexture();
    map_ = std::move(map);
    setNeedsDisplay();
}

void ProjectedView::setProjection(data::Projection projection) {
    if (projection == projection_)
        return;
    projection_ = projection;
    setNeedsDisplay();
}

void ProjectedView::setMagnification(double magnification) {
    if (magnification == magnification_)
        return;
    magnification_ = magnification;
    setNeedsDisplay();
}

void ProjectedView::setPadding(double padding) {
    if (padding == padding_)
        return;
    padding_ = padding;
    setNeedsDisplay();
}

void ProjectedView::setSpin(bool spin) {
    if (spin == spin_)
        return;
    spin_ = spin;
    restedLastFrame_ = false;
    setNeedsDisplay();
}

void ProjectedView::setRotation(const Matrix3& rotation) {
    if (same(rotation, rotation_))
        return;
    rotation_ = rotation;
    setNeedsDisplay();
}

void ProjectedView::setBackground(const Float4& background) {
    if (same(background, background_))
        return;
    background_ = background;
    setNeedsDisplay();
}

void ProjectedView::setLightsource(const Float4& lightsource) {
    if (same(lightsource, lightsource_))
        return;
    lightsource_ = lightsource;
    setNeedsDisplay();
}

// The spring state moves the picture only while spinning (frames rebuild the rotation from w).
void ProjectedView::setW(Vector3 w) {
    if (same(w, w_))
        return;
    w_ = w;
    if (spin_)
        setNeedsDisplay();
}

void ProjectedView::setOmega(Vector3 omega) {
    if (same(omega, omega_))
        return;
    omega_ = omega;
    if (spin_)
        setNeedsDisplay();
}

void ProjectedView::setTarget(Vector3 target) {
    if (same(target, target_))
        return;
    target_ = target;
    if (spin_)
        setNeedsDisplay();
}

ViewTransform ProjectedView::transform(std::optional<double> width, std::optional<double> height,
                                       std::optional<double> magnification, double shiftX, double shiftY,
                                       std::optional<double> padding, int anchor, std::optional<bool> inside,
                                       bool flipY) const {
    const QSize size = drawableSize();
    return viewTransform(projection_, width.value_or(size.width()), height.value_or(size.height()),
                         magnification.value_or(magnification_), shiftX, shiftY, padding.value_or(padding_), anchor,
                         inside.has_value() ? *inside : storedViewFromInside(), flipY);
}

// --- the spring -----------------------------------------------------------------

void ProjectedView::step(double h) {
    const float c = static_cast<float>(h / 2);
    const float hf = static_cast<float>(h);
    w_ = w_ + omega_ * c;
    omega_ = omega_ - (kappa * (w_ - target_) + gamma * omega_) * hf;
    w_ = w_ + omega_ * c;
}

void ProjectedView::advance(int n, double dt) {
    if (n <= 0)
        return;
    const double h = dt / n;
    constexpr double a0 = 1.3151863206839112;
    constexpr double a1 = -1.177679984178871;
    constexpr double a2 = 0.23557321335935813;
    constexpr double a3 = 0.7845136104775573;
    for (int i = 0; i < n; ++i)
        for (const double a : {a3, a2, a1, a0, a1, a2, a3})
            step(a * h);
}

bool ProjectedView::atRest() const { return same(w_, target_) && omega_.x == 0 && omega_.y == 0 && omega_.z == 0; }

bool ProjectedView::isAnimating() const { return spin_ && !atRest(); }

// A critically damped spring only approaches its target, and in single precision it may
// never land on it. Frames are drawn only while the picture moves, so once the remaining
// distance is far below a pixel (1/200 of the plane units per device pixel, the rotation
// moving no point of the figure by more than that) and the speed would not carry it further
// than a few times that, the spring is put at rest on its target.
void ProjectedView::settle() {
    const QSize size = drawableSize();
    const Extent e = extent(projection_);
    const double s = 2 * (1 + padding_) * std::fmax(e.xmax / size.width(), e.ymax / size.height()) /
                     std::exp2(magnification_);
    const float tolerance = std::isfinite(s) ? static_cast<float>(std::fmax(0.005 * s, 1e-7)) : 1e-7f;
    if (maxAbs(w_ - target_) <= tolerance && maxAbs(omega_) <= 4 * tolerance) {
        w_ = target_;
        omega_ = {0, 0, 0};
    }
}

// --- drawing --------------------------------------------------------------------

void ProjectedView::draw() {
    const gpu::TextureRef drawable = currentDrawable();
    if (!drawable || !queue_)
        return;
    if (spin_) {
        double prev = lastframe_;
        const double now = mediaTime();
        // Frames stop while the spring rests; the first frame after a rest steps one frame
        // interval, as it would had frames gone on at the display rate meanwhile.
        if (restedLastFrame_ && prev > 0)
            prev = std::fmax(prev, now - 1.0 / preferredFramesPerSecond);
        lastframe_ = now;
        const double dt = std::fmin(5.0 / preferredFramesPerSecond, now - prev);
        advance(3, dt);
        settle();
        rotation_ = rotationMatrix(w_);
        restedLastFrame_ = atRest();
    }
    const gpu::CommandBufferRef commandBuffer = queue_->commandBuffer();
    if (!commandBuffer)
        return;
    encode(commandBuffer, drawable);
    present(commandBuffer, drawable);
    commandBuffer->commit();
}

// The four small parameter buffers are captured by the device when a pass is encoded, so
// rewriting them for the next frame cannot change a pass that is still pending.
void ProjectedView::encode(const gpu::CommandBufferRef& commandBuffer, const gpu::TextureRef& texture,
                           std::optional<ViewTransform> transform, std::optional<Matrix3> rotation,
                           std::optional<Float4> background, std::optional<Float4> lightsource) {
    const auto index = static_cast<std::size_t>(projection_);
    if (!commandBuffer || !texture || index >= shaders_.size() || buffers_.size() < 4)
        return;
    const ViewTransform t = transform ? *transform : this->transform(std::nullopt, std::nullopt, std::nullopt, 0, 0,
                                                                     std::nullopt, 4, std::nullopt, true);
    const Matrix3 r = rotation.value_or(rotation_);
    const Float4 b = background.value_or(background_);
    const Float4 l = lightsource ? *lightsource : (storedBool(data::keys::lighting) ? lightsource_ : Float4{0, 0, 0, 0});
    std::memcpy(buffers_[0]->contents(), &t, sizeof t);
    std::memcpy(buffers_[1]->contents(), &r, sizeof r);
    std::memcpy(buffers_[2]->contents(), &b, sizeof b);
    std::memcpy(buffers_[3]->contents(), &l, sizeof l);
    // A map whose texture cannot be made (too large for the device) is not displayed: the
    // grid is drawn in its place.
    const gpu::TextureRef mapTexture = map_ ? map_->texture() : nullptr;
    if (mapTexture)
        shaders_[index].second.encode(commandBuffer, buffers_, {mapTexture, texture});
    else
        shaders_[index].first.encode(commandBuffer, buffers_, {texture});
}

void ProjectedView::render(const gpu::TextureRef& texture, int anchor, double shiftX, double shiftY) {
    if (!texture || !queue_)
        return;
    const ViewTransform t = transform(static_cast<double>(texture->width()), static_cast<double>(texture->height()),
                                      std::nullopt, shiftX, shiftY, 0.0, anchor, std::nullopt, false);
    const gpu::CommandBufferRef commandBuffer = queue_->commandBuffer();
    if (!commandBuffer)
        return;
    encode(commandBuffer, texture, t);
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
}

double ProjectedView::mediaTime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// --- pointer geometry -------------------------------------------------------------

std::optional<Direction> ProjectedView::direction(QPointF position) const {
    const double ratio = devicePixelRatioF();
    return direction(std::floor(position.x() * ratio) + 0.5, std::floor(position.y() * ratio) + 0.5);
}

// Widget coordinates grow downward, as the drawable's rows do: the screen frame's transform
// (flipY) applies to them unchanged.
std::optional<Direction> ProjectedView::direction(double bx, double by) const {
    const ViewTransform t = transform(std::nullopt, std::nullopt, std::nullopt, 0, 0, std::nullopt, 4, std::nullopt, true);
    return pointerDirection(projection_, t, rotation_, bx, by);
}

// --- input ------------------------------------------------------------------------

void ProjectedView::clearHover() {
    if (!mapview_ || !mapview_->cursor.set)
        return;
    CursorReadout cursor = mapview_->cursor();
    if (!cursor.hover)
        return;
    cursor.hover = false;
    mapview_->cursor.set(cursor);
}

void ProjectedView::rightMouseUp(QPointF position, Qt::KeyboardModifiers modifiers) {
    if (!mapview_)
        return;
    const std::optional<Direction> d = direction(position);
    if (!d)
        return;
    const MapBindings& b = *mapview_;
    if (!(modifiers & Qt::AltModifier)) {
        // The rotation that carries the current centre along the great circle onto the
        // clicked point carries the picture's up direction along with it.
        const Vector3 c0 = column(rotation_, 0), c1 = column(rotation_, 1), c2 = column(rotation_, 2);
        const Vector3 u{static_cast<float>(std::sin(d->theta) * std::cos(d->phi)),
                        static_cast<float>(std::sin(d->theta) * std::sin(d->phi)),
                        static_cast<float>(std::cos(d->theta))};
        const Vector3 a = cross(c0, u);
        const float s = length(a);
        const Matrix3 q = s == 0 ? identityMatrix() : rotationMatrix(a * (std::atan2(s, kernels::dot(c0, u)) / s));
        const double y = apply(q, c1).z;
        const double x = apply(q, c2).z;
        if (b.azimuth.set)
            b.azimuth.set(-std::atan2(y, x) * radiansToDegrees);
    }
    if (b.latitude.set)
        b.latitude.set((1.5707963267948966 - d->theta) * radiansToDegrees);
    if (b.longitude.set)
        b.longitude.set(d->phi * radiansToDegrees);
    if (b.orientation.set)
        b.orientation.set(data::Orientation::free);
    clearHover();
}

void ProjectedView::mouseMoved(QPointF position) {
    if (!mapview_ || !storedBool(data::keys::cursor))
        return;
    const std::optional<Direction> d = direction(position);
    if (!d) {
        clearHover();
        return;
    }
    const MapBindings& b = *mapview_;
    CursorReadout cursor = b.cursor();
    cursor.hover = true;
    cursor.lat = (1.5707963267948966 - d->theta) * radiansToDegrees;
    cursor.lon = d->phi * radiansToDegrees;
    cursor.pix = -1;
    cursor.val = 0;
    const data::MapRef map = b.map.get ? b.map() : map_;
    if (map) {
        cursor.pix = nestedPixel(map->nside(), d->theta, d->phi);
        // Only the one value shown is read, where it lies; a pixel outside the values reads as 0.
        if (const std::optional<float> v = map->value(cursor.pix))
            cursor.val = static_cast<double>(*v);
    }
    if (b.cursor.set)
        b.cursor.set(cursor);
}

void ProjectedView::cursorUpdate() {
    if (storedBool(data::keys::cursor))
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

void ProjectedView::magnify(double amount) {
    if (!mapview_)
        return;
    const Binding<double>& m = mapview_->magnification;
    if (m.set) {
        m.set(m() + amount);
        if (m() < 0)
            m.set(0.0);
        if (m() > 10)
            m.set(10.0);
    }
    clearHover();
}

void ProjectedView::rotate(double degrees) {
    if (!mapview_)
        return;
    double d = static_cast<float>(degrees);
    if (storedViewFromInside())
        d = -d;
    const Binding<double>& azimuth = mapview_->azimuth;
    if (azimuth.set) {
        double a = azimuth() + d;
        if (a > 180)
            a -= 360;
        if (a < -180)
            a += 360;
        azimuth.set(a);
    }
    if (mapview_->orientation.set)
        mapview_->orientation.set(data::Orientation::free);
    clearHover();
}

void ProjectedView::scrollWheel(double deltaX, double deltaY) {
    if (!spin_)
        return;
    const float k = static_cast<float>(0.03 / std::exp2(magnification_ / 2));
    const float dy = static_cast<float>(deltaY);
    const float dx = storedViewFromInside() ? static_cast<float>(deltaX) : -static_cast<float>(deltaX);
    const Vector3 a = (column(rotation_, 2) * dx - column(rotation_, 1) * dy) * k;
    const Matrix3 m = multiply(rotationMatrix(a), rotation_);
    const Vector3 u = unwrapRotation(rotationVector(m), w_);
    // Only the speed changes: the spring swings toward the nudged orientation and back.
    setOmega(omega_ + (u - w_));
    clearHover();
}

// Qt delivers trackpads' pixel deltas and wheels' angle deltas (120 per notch). A notch is
// taken as one unit and ten pixels as one unit, the sizes of the scroll deltas the nudge's
// constant 0.03 was tuned to.
QPointF ProjectedView::scrollDeltas(const QWheelEvent& event) {
    if (!event.pixelDelta().isNull())
        return QPointF(event.pixelDelta()) / 10.0;
    return QPointF(event.angleDelta()) / 120.0;
}

// Ctrl+wheel zooms like a pinch: a notch (or 50 pixels of a trackpad) is a quarter step of
// magnification, four notches doubling the picture.
double ProjectedView::wheelMagnification(const QWheelEvent& event) {
    if (!event.pixelDelta().isNull())
        return event.pixelDelta().y() / 200.0;
    return event.angleDelta().y() / 480.0;
}

void ProjectedView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        rightMouseUp(event->position(), event->modifiers());
        event->accept();
        return;
    }
    gpu::View::mouseReleaseEvent(event);
}

// Pointer moves count while the window is the active one, as on a tracking area that is
// active in the key window; moves with a button held are drags, not pointer movement.
void ProjectedView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton && isActiveWindow()) {
        cursorUpdate();
        mouseMoved(event->position());
    }
    gpu::View::mouseMoveEvent(event);
}

void ProjectedView::enterEvent(QEnterEvent* event) {
    if (isActiveWindow())
        cursorUpdate();
    gpu::View::enterEvent(event);
}

void ProjectedView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        magnify(wheelMagnification(*event));
    } else {
        const QPointF d = scrollDeltas(*event);
        scrollWheel(d.x(), d.y());
    }
    event->accept();
}

// Native gestures: the zoom value is the pinch fraction; Qt's rotation value grows
// clockwise on screen, so it is negated into the counter-clockwise angle rotate() takes.
bool ProjectedView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
            case Qt::ZoomNativeGesture: magnify(gesture->value()); return true;
            case Qt::RotateNativeGesture: rotate(-gesture->value()); return true;
            default: break;
        }
    }
    return gpu::View::event(event);
}

}  // namespace orbelle::render
