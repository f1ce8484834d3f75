#include "app/controls/Sheet.h"

#include <QCloseEvent>

namespace orbelle::app {

Sheet::Sheet(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint) {
    setWindowModality(Qt::WindowModal);
}

void Sheet::present(bool shown) {
    if (shown == isVisible())
        return;
    const bool hadTheKeys = isActiveWindow();
    presenting_ = true;
    setVisible(shown);
    presenting_ = false;
    // The window manager does not always give the focus back: the window's keys would do
    // nothing until it is clicked. A sheet that closes while another window is in use
    // leaves that one be.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (!shown && hadTheKeys && window && window->isVisible())
        window->activateWindow();
}

void Sheet::reject() {
    if (closed)
        closed();
}

void Sheet::closeEvent(QCloseEvent* event) {
    if (presenting_)
        return;
    // The flag decides: the owner's `closed` lowers it and the next update hides the sheet.
    event->ignore();
    if (closed)
        closed();
}

}  // namespace orbelle::app
