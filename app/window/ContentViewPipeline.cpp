// The window's display pipeline: the selected map through the current transform
// into the displayed map, its range reset, and the colour pass that writes the
// texture the map view samples. Main thread only.
#include "app/window/ContentView.h"

#include "render/Colormap.h"
#include "render/ProjectedView.h"

#include <algorithm>
#include <cmath>

namespace orbelle::app {

namespace {

// The map of the first entry of `loaded` with this id, or null.
const data::MapData* findEntry(const std::vector<data::MapData>& loaded, const data::Uuid& id) {
    const auto it = std::find_if(loaded.begin(), loaded.end(), [&](const data::MapData& m) { return m.id == id; });
    return it == loaded.end() ? nullptr : &*it;
}

}  // namespace

bool operator==(const ContentView::Transform& a, const ContentView::Transform& b) {
    using enum data::DataTransform;
    if (a.transform != b.transform)
        return false;
    switch (a.transform) {
    case log:
        return a.mu == b.mu;
    case asinh:
    case atan:
    case tanh:
        return a.mu == b.mu && a.sigma == b.sigma;
    case none:
    case equalize:
    case normalize:
        break;
    }
    return true;
}

ContentView::Transform ContentView::currentTransform() const {
    return {state_.transform, state_.mu, state_.sigma};
}

void ContentView::selectMap(std::optional<data::Uuid> id) {
    if (!id)
        return;
    const data::MapData* found = findEntry(state_.loaded, *id);
    if (!found)
        return;
    const data::MapData entry = *found;  // the writes below may reallocate `loaded`
    write().info = entry.info;
    transformMap(entry.map);
    write().title = entry.name + "[" + entry.file + "]";
    write().annotation = entry.name + " [" + entry.unit + "]";
    if (entry.map) {
        write().mumin = entry.map->min();
        write().mumax = entry.map->max();
    }
}

void ContentView::transformMap(data::MapRef map) {
    data::MapRef source = std::move(map);
    if (!source && state_.selected) {
        if (const data::MapData* entry = findEntry(state_.loaded, *state_.selected))
            source = entry->map;
    }
    if (!source)
        return;

    // Runs the transformer into the output kept under `key` and shows the result;
    // a transformer that gives nothing leaves the displayed map as it is.
    const auto runTransform = [this](const data::Map& input, data::DataTransform transform, double mu,
                                     double sigma) {
        const data::Uuid key = input.id();
        const auto kept = state_.transformed.find(key);
        data::GpuMapRef output =
            transformer_.transform(input, transform, kept == state_.transformed.end() ? nullptr : kept->second, mu,
                                   sigma);
        if (!output)
            return;
        write().transformed[key] = output;
        showMap(output);
    };

    // The ranked map of the source, made now when its analysis had no memory for it.
    const auto rankedOf = [this, &source]() -> data::CpuMapRef {
        if (const auto ranked = state_.ranked.find(source->id()); ranked != state_.ranked.end() && ranked->second)
            return ranked->second;
        if (const data::MapData* entry = findEntry(state_.loaded, source->id()))
            rankOnShow(entry->map);
        return nullptr;
    };

    using enum data::DataTransform;
    switch (state_.transform) {
    case none:
        showMap(source);
        break;
    case equalize:
        if (const data::CpuMapRef ranked = rankedOf())
            showMap(ranked);
        break;
    case normalize:
        if (const data::CpuMapRef input = rankedOf())  // kept alive across the writes
            runTransform(*input, normalize, 0, 0);
        break;
    case log:
    case asinh:
    case atan:
    case tanh:
        runTransform(*source, state_.transform, state_.mu, state_.sigma);
        break;
    }
}

void ContentView::showMap(const data::MapRef& map) {
    if (!map)
        return;
    const data::MapRef m = map;  // `map` may refer to state that is rewritten below
    // The colour pass is left to the range key's handler when that handler is going
    // to run. It runs when the range differs from the one the last update recorded,
    // which between updates is the range in the state; comparing with the recorded
    // one also holds when the range was rewritten since, and a NaN range written
    // again counts as unchanged there, so such a map is coloured here.
    const Bounds recorded = lastBounds();
    const bool changed =
        state_.colorbar && !(sameNumber(recorded.min, m->min()) && sameNumber(recorded.max, m->max()));
    WindowState& s = write();
    // A transformed map leaves the view here: its buffer goes with it.
    std::erase_if(s.transformed, [&m](const auto& kept) { return kept.second != m; });
    s.map = m;
    s.cdf = m->cdf();
    s.modifier = data::BoundsModifier::full;
    s.datamin = m->min();
    s.rangemin = s.datamin;
    s.datamax = m->max();
    s.rangemax = s.datamax;
    if (!changed)
        colorizeMap(m);
}

void ContentView::colorizeMap(data::MapRef map) {
    const data::MapRef m = map ? std::move(map) : state_.map;
    if (!m)
        return;
    // A map whose buffer or texture cannot be made is skipped by the mapper and stays undrawn.
    mapper_.colorize(*m, *render::colormap(state_.colorscheme), state_.mincolor, state_.maxcolor, state_.nancolor,
                     state_.rangemin, state_.rangemax);
    // The map view draws on demand and the map object may be the same: new colours need a frame.
    if (state_.mapview)
        state_.mapview->setNeedsDisplay();
}

double ContentView::transformValue(double value) const {
    return render::transformValue(state_.transform, value, state_.mu, state_.sigma);
}

void ContentView::onTransformChange() { transformMap(nullptr); }

void ContentView::onPaletteChange() { colorizeMap(nullptr); }

void ContentView::onBoundsChange() { colorizeMap(nullptr); }

}  // namespace orbelle::app
