// The orientation row: latitude, longitude and azimuth of the view centre, each a
// slider and a number field (degrees, two fraction digits). A typed value outside
// the slider's range is stored as typed; the slider then stands at its end.
#pragma once

#include "app/controls/NumberField.h"
#include "app/rows/ToolRow.h"
#include "app/window/WindowPart.h"
#include "app/window/WindowState.h"

#include <functional>

class QWidget;

namespace orbelle::app {

class OrientationToolbar : public WindowPart {
public:
    OrientationToolbar(ContentView& view, QWidget* place);
    void sync(const WindowState& state) override;

    // The slider's editing action: no number field of the row keeps the focus.
    void clearFocus() { focus_.clear(); }
    bool focus() const { return focus_.focused(); }

    const SliderAndField& latitude() const { return latitude_; }
    const SliderAndField& longitude() const { return longitude_; }
    const SliderAndField& azimuth() const { return azimuth_; }

private:
    // The write of one angle from the row's slider or field.
    std::function<void(double)> writer(double WindowState::*angle);

    FieldFocus focus_;
    SliderAndField latitude_{}, longitude_{}, azimuth_{};
};

}  // namespace orbelle::app
