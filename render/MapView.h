// The bridge between a window's state and its map view: it places the window's one
// ProjectedView in the widget tree, publishes the view object into the state, pushes the
// state the view draws at every update, and gives the view's input handlers write access.
//
// render/ cannot see the window state, so the state is reached through Binding values
// (a getter and a setter) that the window fills with lambdas over its state, e.g.
//
//   render::MapBindings b;
//   b.magnification = {[cv] { return cv->state().magnification; },
//                      [cv](double v) { cv->write().magnification = v; }};
//   b.cursor = {[cv] { return toReadout(cv->state().cursor); },
//               [cv](const render::CursorReadout& c) { cv->write().cursor = fromReadout(c); }};
//   b.mapview = {[cv] { return cv->state().mapview; },
//                [cv](render::ProjectedView* v) { cv->write().mapview = v; }};
//   ...
//   mapView_ = std::make_unique<render::MapView>(b, projectedView);   // once per window
//   layout->addWidget(mapView_->makeView());                            // once: places the view
//   mapView_->updateView();                                             // at every update
//
// Only the getters of map, projection, magnification, spin, latitude, longitude, azimuth,
// background, lighting and cursor, and the setters of magnification, orientation, latitude,
// longitude, azimuth, cursor and mapview are used. The bindings are read at the moment of
// use, so they may be filled once. Everything runs on the main thread.
//
// The view draws on demand. A colour pass that rewrites the texture of the map on show
// (same map object, new colours) changes the picture without changing any bound value:
// after committing it, call setNeedsDisplay() on the map view (state().mapview).
#pragma once

#include "data/Map.h"
#include "data/Preference.h"

#include <QColor>

#include <cstdint>
#include <functional>

class QWidget;

namespace orbelle::render {

class ProjectedView;

// Read and write access to one value owned by someone else (a field of a window's state).
template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    T operator()() const { return get ? get() : T{}; }
    explicit operator bool() const { return static_cast<bool>(get) || static_cast<bool>(set); }
};

// The window's pointer read-out, as the map view writes it (degrees; pix -1 without a map).
struct CursorReadout {
    bool hover = false;
    double lat = 0;
    double lon = 0;
    std::int64_t pix = 0;
    double val = 0;
    friend bool operator==(const CursorReadout&, const CursorReadout&) = default;
};

// The window's lighting parameters (degrees, percent); the view uses lat, lon and amt.
struct LightingValues {
    bool enabled = false;
    double lat = 45;
    double lon = 45;
    double amt = 30;
    friend bool operator==(const LightingValues&, const LightingValues&) = default;
};

// The bindings of one map view, in the order of the window state they reach.
struct MapBindings {
    Binding<data::MapRef> map;
    Binding<data::Projection> projection;
    Binding<double> magnification;
    Binding<bool> spin;
    Binding<data::Orientation> orientation;
    Binding<double> latitude;
    Binding<double> longitude;
    Binding<double> azimuth;
    Binding<QColor> background;  // the window's bgcolor
    Binding<LightingValues> lighting;
    Binding<CursorReadout> cursor;
    Binding<ProjectedView*> mapview;
};

class MapView {
public:
    // `view` is the window's one map view (made once per window, owned by the widget tree).
    MapView(MapBindings bindings, ProjectedView* view);

    // Called once for the view's place in the tree: schedules publishView() on the main
    // thread (it runs after the current update), sets up the view's GPU objects and returns
    // the view to place.
    ProjectedView* makeView();

    // Called after every change of the window state: pushes map, projection, zoom, spin,
    // viewpoint, light and background into the view. The view draws a new frame only when
    // something it draws has changed.
    void updateView();

    // Sets the mapview binding to the view and hands the view a copy of the bindings, through
    // which its input handlers write the window state.
    void publishView();

    const MapBindings& bindings() const { return bindings_; }
    ProjectedView* view() const { return view_; }

private:
    MapBindings bindings_;
    ProjectedView* view_;
};

}  // namespace orbelle::render
