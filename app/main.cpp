// The orbelle executable: one application value, its first window, and the
// files named on the command line opened in it as if dropped on it.
#include "app/OrbelleApp.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orbelle"));
    QApplication::setDesktopFileName(QStringLiteral("orbelle"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    orbelle::app::OrbelleApp orbelle;
    QStringList files = QApplication::arguments();
    files.removeFirst();
    orbelle.launch(files);
    return QApplication::exec();
}
