/*
 * Three slider-and-field pairs edit the latitude, longitude and azimuth in the window state; each
 * edit goes through write(), which schedules the update cycle that calls sync() to show the stored
 * angles again.
 */
#include "app/OrientationToolbar.h"

#include "app/ContentView.h"

#include <QHBoxLayout>

namespace orbelle::app {

OrientationToolbar::OrientationToolbar(ContentView& view, QWidget* place) : WindowPart(view) {
    QHBoxLayout* row = makeToolRow(place, 11, 10);
    const NumberFormatter& fixed = fixedFormatter();
    latitude_ = addSliderAndField(row, "Lat:", -90, 90, fixed, "Latitude", 55, focus_,
                                  [this](double v) { view_.write().latitude = v; });
    addGap(row, 30);
    longitude_ = addSliderAndField(row, "Lon:", -180, 180, fixed, "Longitude", 55, focus_,
                                   [this](double v) { view_.write().longitude = v; });
    addGap(row, 30);
    azimuth_ = addSliderAndField(row, "Az:", -180, 180, fixed, "Azimuth", 55, focus_,
                                 [this](double v) { view_.write().azimuth = v; });
    row->addStretch(1);
}

void OrientationToolbar::sync(const WindowState& s) {
    // The map view's bindings can write these angles too, so the controls take them from the state
    // in each update pass.
    latitude_.show(s.latitude);
    longitude_.show(s.longitude);
    azimuth_.show(s.azimuth);
}

}  // namespace orbelle::app
