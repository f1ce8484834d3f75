// The bridges between a window's state and its two GPU-backed views: what each view
// reads from the state at every update and what it writes back (the viewpoint, zoom,
// orientation and cursor of the map view; each view object itself).
#pragma once

#include "render/BarView.h"
#include "render/MapView.h"

#include <memory>

namespace orbelle::app {

class ContentView;

// The map view's bridge over `projected`, the window's one map view.
std::unique_ptr<render::MapView> makeMapView(ContentView& view, render::ProjectedView* projected);
// The colour bar's bridge over a new colour-bar view, made each time the bar is shown.
std::unique_ptr<render::BarView> makeBarView(ContentView& view);

}  // namespace orbelle::app
