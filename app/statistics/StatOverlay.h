// The statistics overlay: the distribution chart and statistics of the displayed
// map on the translucent panel over the map, while `overlay` is statview. It ends
// itself when the displayed map has no quantile samples any more.
#pragma once

#include "app/window/WindowPart.h"

class QWidget;

namespace orbelle::app {

class StatView;

class StatOverlay : public WindowPart {
public:
    // The panel is made in `overlays`, the overlay layer of the detail pane.
    StatOverlay(ContentView& view, QWidget* overlays);
    QWidget* panel() const { return panel_; }
    StatView* statView() const { return stat_; }
    void sync(const WindowState& state) override;

private:
    QWidget* panel_;
    StatView* stat_;
};

}  // namespace orbelle::app
