// The window as a drop target: a drag that carries a local file shows the drop hint
// (`targeted`) while it hovers, and its files are opened on the drop (dropFiles).
#include "app/window/ContentView.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace orbelle::app {

namespace {

bool carriesFileURL(const QMimeData* mime) {
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

void ContentView::dragEnterEvent(QDragEnterEvent* event) {
    if (!carriesFileURL(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    write().targeted = true;
}

void ContentView::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesFileURL(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ContentView::dragLeaveEvent(QDragLeaveEvent* event) {
    write().targeted = false;
    event->accept();
}

void ContentView::dropEvent(QDropEvent* event) {
    write().targeted = false;
    const QMimeData* mime = event->mimeData();
    if (carriesFileURL(mime) && dropFiles(*mime))
        event->acceptProposedAction();
    else
        event->ignore();
}

}  // namespace orbelle::app
