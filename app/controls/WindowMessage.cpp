// Window messages are children of their window, so they close with it; a waiting one is
// opened by the `finished` of the one before it.
#include "app/controls/WindowMessage.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace orbelle::app {

QMessageBox* showWindowMessage(QWidget* window, const QString& text, const QString& informativeText) {
    // The newest message of this window that is shown or still waiting, if any.
    QMessageBox* before = nullptr;
    if (window)
        for (QMessageBox* box : window->findChildren<QMessageBox*>(windowMessageName, Qt::FindDirectChildrenOnly))
            before = box;

    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Orbelle"), text, QMessageBox::Ok, window);
    box->setObjectName(windowMessageName);
    box->setInformativeText(informativeText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<QWidget> owner = window;
    QObject::connect(box, &QMessageBox::finished, box, [box, owner] {
        box->setObjectName(QString());  // gone: the next message does not wait for it
        // The keys go back to the window, unless another window has them by now.
        const QWidget* active = QApplication::activeWindow();
        if (owner && owner->isVisible() && (!active || active == box)) {
            owner->activateWindow();
            owner->raise();
        }
    });
    if (before)
        QObject::connect(before, &QMessageBox::finished, box, [box] { box->open(); });
    else
        box->open();
    return box;
}

}  // namespace orbelle::app
