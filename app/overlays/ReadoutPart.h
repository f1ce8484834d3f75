// The pointer read-out over the map area: shown while the pointer hovers over the
// map, with the window's cursor values.
#pragma once

#include "app/window/WindowPart.h"

class QWidget;

namespace orbelle::app {

class CursorView;

class ReadoutPart : public WindowPart {
public:
    // The panel is made in `mapArea`, which places it along its top edge.
    ReadoutPart(ContentView& view, QWidget* mapArea);
    CursorView* panel() const { return panel_; }
    void sync(const WindowState& state) override;

private:
    CursorView* panel_;
};

}  // namespace orbelle::app
