// The sidebar column: the list of loaded maps over the analysis section, which
// shows the analysis progress while analyses are scheduled and ends the count when
// the last one completes.
#pragma once

#include "app/window/WindowPart.h"

class QProgressBar;
class QWidget;

namespace orbelle::app {

class NavigationList;

// The column counts as shown while it is visible and wider than nothing: the
// navigation splitter lets the user drag it shut, which leaves it visible at width 0.
bool sidebarShown(const QWidget* column);
// Shows or hides the column. Shown, it keeps the width it had, or takes its default
// width when it had been dragged shut.
void showSidebar(QWidget* column, bool shown);

class Sidebar : public WindowPart {
public:
    // The column is made in `parent` (the navigation splitter).
    Sidebar(ContentView& view, QWidget* parent);
    QWidget* column() const { return column_; }
    void sync(const WindowState& state) override;

private:
    QWidget* column_;
    NavigationList* list_;
    QWidget* analysis_;
    QProgressBar* analysisBar_;
};

}  // namespace orbelle::app
