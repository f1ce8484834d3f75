/*
 * Builds the drop hint's layer once, hidden, and afterwards only follows the window state's
 * `targeted` flag.
 */
#include "app/loading/DropHintPart.h"

#include "app/loading/DropView.h"
#include "app/window/WindowState.h"

#include <QVBoxLayout>

namespace orbelle::app {

DropHintPart::DropHintPart(ContentView& view, QWidget* pane) : WindowPart(view), layer_(new QWidget(pane)) {
    layer_->setObjectName("dropLayer");
    auto* layout = new QVBoxLayout(layer_);
    layout->addStretch(1);
    auto* hint = new DropView(layer_);
    hint->setObjectName("dropView");
    layout->addWidget(hint, 0, Qt::AlignCenter);
    layout->addStretch(1);
    layer_->setVisible(false);
}

void DropHintPart::sync(const WindowState& state) {
    layer_->setVisible(state.targeted);
    // Raised at each sync while targeted, since sibling widgets created later in the pane would
    // otherwise stack above it.
    if (state.targeted)
        layer_->raise();
}

}  // namespace orbelle::app
