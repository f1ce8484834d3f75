// Each binding reads the window's state when the view updates and writes through
// ContentView::write(), so a change the view makes runs the window's update cycle.
#include "app/window/ViewBridges.h"

#include "app/window/ContentView.h"
#include "render/ColorbarView.h"
#include "render/ProjectedView.h"

namespace orbelle::app {

namespace {

// Both conversions fill the five fields by position, so the order here must match the member order
// of the returned struct, and a reordered field has to be changed in both.
render::CursorReadout toReadout(const Cursor& c) { return {c.hover, c.lat, c.lon, c.pix, c.val}; }
Cursor fromReadout(const render::CursorReadout& c) { return {c.hover, c.lat, c.lon, c.pix, c.val}; }

}  // namespace

// The lambdas hold `view` by reference, so the window must outlive the bindings.
std::unique_ptr<render::MapView> makeMapView(ContentView& view, render::ProjectedView* projected) {
    render::MapBindings b;
    // An empty second slot gives the binding no write function: the displayed map changes only
    // through the window's pipeline.
    b.map = {[&view] { return view.state().map; }, {}};
    b.projection = {[&view] { return view.state().projection; }, {}};
    b.magnification = {[&view] { return view.state().magnification; },
                       [&view](const double& v) { view.write().magnification = v; }};
    b.spin = {[&view] { return view.state().spin; }, {}};
    b.orientation = {[&view] { return view.state().orientation; },
                     [&view](const data::Orientation& v) { view.write().orientation = v; }};
    // The three angles are written one by one, but the viewpoint key compares them together at the
    // next update, so a drag that writes all three before it counts as one change.
    b.latitude = {[&view] { return view.state().latitude; }, [&view](const double& v) { view.write().latitude = v; }};
    b.longitude = {[&view] { return view.state().longitude; },
                   [&view](const double& v) { view.write().longitude = v; }};
    b.azimuth = {[&view] { return view.state().azimuth; }, [&view](const double& v) { view.write().azimuth = v; }};
    b.background = {[&view] { return view.state().bgcolor; }, {}};
    // Builds a new value at each read, so the reference into the state is not kept beyond the
    // call.
    b.lighting = {[&view] {
                      const Lighting& l = view.state().lighting;
                      return render::LightingValues{l.enabled, l.lat, l.lon, l.amt};
                  },
                  {}};
    b.cursor = {[&view] { return toReadout(view.state().cursor); },
                [&view](const render::CursorReadout& c) { view.write().cursor = fromReadout(c); }};
    // `colorizeMap` asks this pointer for a new frame after recolouring; while it is null, the
    // colours are computed but no redraw is requested.
    b.mapview = {[&view] { return view.state().mapview; },
                 [&view](render::ProjectedView* const& v) { view.write().mapview = v; }};
    return std::make_unique<render::MapView>(std::move(b), projected);
}

std::unique_ptr<render::BarView> makeBarView(ContentView& view) {
    render::BarBindings b;
    b.colorscheme = {[&view] { return view.state().colorscheme; }, {}};
    b.background = {[&view] { return view.state().bgcolor; }, {}};
    b.barview = {[&view] { return view.state().barview; },
                 [&view](render::ColorbarView* const& v) { view.write().barview = v; }};
    // The colour bar's drawing view is created here, whereas `makeMapView` is handed its own by
    // the caller.
    return std::make_unique<render::BarView>(std::move(b), new render::ColorbarView);
}

}  // namespace orbelle::app
