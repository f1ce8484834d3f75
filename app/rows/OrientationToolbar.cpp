#include "app/rows/OrientationToolbar.h"

#include "app/window/ContentView.h"

#include <QHBoxLayout>

namespace orbelle::app {

OrientationToolbar::OrientationToolbar(ContentView& view, QWidget* place) : WindowPart(view) {
    QHBoxLayout* row = makeToolRow(place, 11, 10);
    const NumberFormatter& fixed = fixedFormatter();
    latitude_ = addSliderAndField(row, "Lat:", -90, 90, fixed, "Latitude", 55, focus_, writer(&WindowState::latitude));
    addGap(row, 30);
    longitude_ =
        addSliderAndField(row, "Lon:", -180, 180, fixed, "Longitude", 55, focus_, writer(&WindowState::longitude));
    addGap(row, 30);
    azimuth_ = addSliderAndField(row, "Az:", -180, 180, fixed, "Azimuth", 55, focus_, writer(&WindowState::azimuth));
    row->addStretch(1);
}

std::function<void(double)> OrientationToolbar::writer(double WindowState::*angle) {
    return [this, angle](double v) {
        const bool changed = !sameNumber(view_.state().*angle, v);
        view_.write().*angle = v;
        // An edit committed as the row hides (the field losing the focus) comes after the
        // window's viewpoint watcher has gone: it leaves the preset as any other edit does.
        if (changed && view_.state().toolbar != ShowToolbar::orientation)
            view_.onViewpointEdited();
    };
}

void OrientationToolbar::sync(const WindowState& s) {
    latitude_.show(s.latitude);
    longitude_.show(s.longitude);
    azimuth_.show(s.azimuth);
}

}  // namespace orbelle::app
