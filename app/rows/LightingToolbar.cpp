/*
 * Wires three slider-and-field pairs to the lighting values of the window state: a pair's slider
 * and field share one writer, and sync() shows the stored value in both.
 */
#include "app/rows/LightingToolbar.h"

#include "app/window/ContentView.h"

#include <QHBoxLayout>

namespace orbelle::app {

LightingToolbar::LightingToolbar(ContentView& view, QWidget* place) : WindowPart(view) {
    QHBoxLayout* row = makeToolRow(place, 11, 10);
    const NumberFormatter& fixed = fixedFormatter();
    // `focus_` is passed by reference and stays in use by the slider's handler, so it has to be a
    // member; all three fields share it.
    lat_ = addSliderAndField(row, "Lat:", -90, 90, fixed, "Latitude", 55, focus_,
                             [this](double v) { view_.write().lighting.lat = v; });
    addGap(row, 30);
    lon_ = addSliderAndField(row, "Lon:", -180, 180, fixed, "Longitude", 55, focus_,
                             [this](double v) { view_.write().lighting.lon = v; });
    addGap(row, 30);
    amt_ = addSliderAndField(row, "%:", 0, 100, fixed, "Amount", 55, focus_,
                             [this](double v) { view_.write().lighting.amt = v; });
    row->addStretch(1);
}

void LightingToolbar::sync(const WindowState& s) {
    lat_.show(s.lighting.lat);
    lon_.show(s.lighting.lon);
    amt_.show(s.lighting.amt);
}

}  // namespace orbelle::app
