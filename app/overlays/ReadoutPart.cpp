#include "app/overlays/ReadoutPart.h"

#include "app/overlays/CursorView.h"
#include "app/window/WindowState.h"

namespace orbelle::app {

ReadoutPart::ReadoutPart(ContentView& view, QWidget* mapArea)
    : WindowPart(view), panel_(new CursorView("%+.8g°", mapArea)) {
    panel_->setObjectName("cursorView");
    panel_->setVisible(false);
    // The panel only shows: pointer moves and clicks over it belong to the map underneath,
    // so the read-out goes on following the pointer there.
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ReadoutPart::sync(const WindowState& state) {
    if (state.cursor.hover)
        panel_->setCursorValue(state.cursor);
    if (panel_->isVisible() != state.cursor.hover) {
        panel_->setVisible(state.cursor.hover);
        if (state.cursor.hover)
            panel_->raise();
    }
}

}  // namespace orbelle::app
