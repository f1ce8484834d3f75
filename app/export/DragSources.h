// The map view and the colour-bar view as drag sources: a left-button drag that leaves
// the start distance drags the view's picture out of the window as a PNG file (the map
// view's own gestures use the right button, the wheel and pinches, never this one).
#pragma once

#include "app/window/WindowPart.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace orbelle::app {

class DragSources : public QObject, public WindowPart {
public:
    explicit DragSources(ContentView& view);

    // Follows the published views: a new view becomes a drag source.
    void sync(const WindowState& state) override;

    // Starts the drag of `source` (the map or the bar view): asks the window for the items
    // and runs the drag. Public for tests, which call the providers directly.
    void startDrag(QWidget* source);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> map_;
    QPointer<QWidget> bar_;
    QPointer<QWidget> pressed_;
    QPoint pressPosition_;
};

}  // namespace orbelle::app
