// The drop hint: in front of the whole detail pane while a file drag hovers over
// the window, the hint centred in it.
#pragma once

#include "app/window/WindowPart.h"

class QWidget;

namespace orbelle::app {

class DropHintPart : public WindowPart {
public:
    // The layer is made in `pane`, which gives it the pane's whole area.
    DropHintPart(ContentView& view, QWidget* pane);
    QWidget* layer() const { return layer_; }
    void sync(const WindowState& state) override;

private:
    QWidget* layer_;
};

}  // namespace orbelle::app
