// The info overlay: the file's whole header text, verbatim, in a vertical scroll
// view on the translucent panel over the map; shown while `overlay` is infoview.
#pragma once

#include "app/window/WindowPart.h"

class QLabel;
class QWidget;

namespace orbelle::app {

class InfoOverlay : public WindowPart {
public:
    // The panel is made in `overlays`, the overlay layer of the detail pane.
    InfoOverlay(ContentView& view, QWidget* overlays);
    QWidget* panel() const { return panel_; }
    void sync(const WindowState& state) override;

private:
    QWidget* panel_;
    QLabel* text_;
};

}  // namespace orbelle::app
