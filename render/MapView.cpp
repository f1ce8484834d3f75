// The map view bridge: publication of the view and the push of the window state into it.
#include "render/MapView.h"

#include "render/Colormap.h"
#include "render/ProjectedView.h"

#include <QTimer>

#include <cmath>

namespace orbelle::render {

namespace {

void publish(const MapBindings& bindings, ProjectedView* view) {
    if (bindings.mapview.set)
        bindings.mapview.set(view);
    view->setMapview(bindings);
}

}  // namespace

MapView::MapView(MapBindings bindings, ProjectedView* view) : bindings_(std::move(bindings)), view_(view) {}

ProjectedView* MapView::makeView() {
    // After the current update, and only while the view still exists.
    QTimer::singleShot(0, view_, [bindings = bindings_, view = view_] { publish(bindings, view); });
    view_->awakeFromNib();
    return view_;
}

void MapView::publishView() { publish(bindings_, view_); }

// Every setter of the view asks for a frame only when its value changes, so an update
// that changes nothing the view draws (a pointer move, say) draws nothing.
void MapView::updateView() {
    ProjectedView& v = *view_;
    const Matrix3 r = rotationMatrix(bindings_.latitude() * degreesToRadians, bindings_.longitude() * degreesToRadians,
                                     bindings_.azimuth() * -degreesToRadians);
    const Vector3 w = rotationVector(r);
    const LightingValues lighting = bindings_.lighting();

    v.setMap(bindings_.map());
    v.setProjection(bindings_.projection());
    v.setMagnification(bindings_.magnification());
    v.setSpin(bindings_.spin());
    if (v.spin()) {
        v.setTarget(w);
        v.setW(unwrapRotation(v.w(), w));
    } else {
        // No animation: the view jumps.
        v.setW(w);
        v.setOmega({0, 0, 0});
        v.setRotation(r);
    }

    const double theta = (90 - lighting.lat) * degreesToRadians;
    const double phi = lighting.lon * degreesToRadians;
    const Float4 light{static_cast<float>(std::sin(theta) * std::cos(phi)),
                       static_cast<float>(std::sin(theta) * std::sin(phi)), static_cast<float>(std::cos(theta)),
                       static_cast<float>(lighting.amt / 100)};
    const auto bg = rgbaComponents(bindings_.background());
    v.setBackground({bg[0], bg[1], bg[2], bg[3]});
    v.setLightsource(light);
}

}  // namespace orbelle::render
