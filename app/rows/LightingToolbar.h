// The lighting row: direction (latitude, longitude, degrees) and amount (percent) of
// the light that shades the map, each a slider and a number field. Typed values
// outside a slider's range are stored as typed; the row never turns lighting on or off.
#pragma once

#include "app/controls/NumberField.h"
#include "app/rows/ToolRow.h"
#include "app/window/WindowPart.h"

class QWidget;

namespace orbelle::app {

class LightingToolbar : public WindowPart {
public:
    LightingToolbar(ContentView& view, QWidget* place);
    void sync(const WindowState& state) override;

    void clearFocus() { focus_.clear(); }
    bool focus() const { return focus_.focused(); }

    const SliderAndField& latitude() const { return lat_; }
    const SliderAndField& longitude() const { return lon_; }
    const SliderAndField& amount() const { return amt_; }

private:
    FieldFocus focus_;
    SliderAndField lat_{}, lon_{}, amt_{};
};

}  // namespace orbelle::app
