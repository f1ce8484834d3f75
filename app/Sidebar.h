// The sidebar column: the list of loaded maps over the analysis section, which
// shows the analysis progress while analyses are scheduled and ends the count when
// the last one completes.
#pragma once

#include "app/WindowPart.h"

class QProgressBar;
class QWidget;

namespace orbelle::app {

class NavigationList;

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
