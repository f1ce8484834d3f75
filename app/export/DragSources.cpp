/*
 * Turns left-button drags on the map and bar views into drags of their pictures. sync() moves this
 * object's event filter to the views in the current state, eventFilter() remembers a press and
 * measures the movement from it, and startDrag() fetches the items from the window and runs the
 * drag. Events pass on to the views, apart from the move that starts a drag.
 */
#include "app/export/DragSources.h"

#include "app/window/ContentView.h"
#include "render/ColorbarView.h"
#include "render/ProjectedView.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

namespace orbelle::app {

DragSources::DragSources(ContentView& view) : QObject(&view), WindowPart(view) {}

void DragSources::sync(const WindowState& state) {
    const auto follow = [this](QPointer<QWidget>& watched, QWidget* now) {
        if (watched == now)
            return;
        // The guarded pointer is null if the old view has already been destroyed, and there is
        // then no filter to remove.
        if (watched)
            watched->removeEventFilter(this);
        watched = now;
        if (now)
            now->installEventFilter(this);
    };
    follow(map_, static_cast<QWidget*>(state.mapview));
    follow(bar_, static_cast<QWidget*>(state.barview));
}

bool DragSources::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != map_ && widget != bar_))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressed_ = widget;
            pressPosition_ = mouse->position().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance is |dx| + |dy|: with a start distance of 10, a move of (6, 4) starts the
        // drag.
        if (pressed_ == widget && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag runs, since exec() does not return until the drag ends and
            // the release may not reach this filter.
            pressed_ = nullptr;
            startDrag(widget);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            pressed_ = nullptr;
        break;
    default:
        break;
    }
    return false;
}

void DragSources::startDrag(QWidget* source) {
    if (!source)
        return;
    // The area's laid-out width in points: one picture pixel per point.
    const QSizeF size = source->size();
    std::unique_ptr<QMimeData> items =
        source == map_ ? view_.mapDragProvider(size) : view_.colorbarDragProvider(size);
    if (!items)
        return;
    // With no items (nothing could be written) the drag still runs; nothing drops.
    auto* drag = new QDrag(source);
    // The drag takes ownership of the items, hence release().
    drag->setMimeData(items.release());
    drag->exec(Qt::CopyAction);
}

}  // namespace orbelle::app
