/*
 * Builds a sheet with a busy bar and a line of text once, then shows or hides it by the state's
 * `loading` flag.
 */
#include "app/loading/LoadingSheet.h"

#include "app/controls/Sheet.h"
#include "app/window/WindowState.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace orbelle::app {

LoadingSheet::LoadingSheet(ContentView& view, QWidget* window) : WindowPart(view), sheet_(new Sheet(window)) {
    sheet_->setObjectName("loadingSheet");
    auto* layout = new QVBoxLayout(sheet_);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    auto* indicator = new QProgressBar(sheet_);
    indicator->setObjectName("loadingIndicator");
    indicator->setRange(0, 0);  // indeterminate
    indicator->setTextVisible(false);
    auto* text = new QLabel("Loading file...", sheet_);
    text->setObjectName("loadingText");
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(indicator, 0, Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
}

// Deleted by hand because the part holds a plain pointer; the layout, bar and label go with it as
// the sheet's children.
LoadingSheet::~LoadingSheet() { delete sheet_; }

// The flag is passed on at every sync, changed or not.
void LoadingSheet::sync(const WindowState& state) { sheet_->present(state.loading); }

}  // namespace orbelle::app
