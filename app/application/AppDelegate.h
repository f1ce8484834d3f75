// The application delegate: applies the stored appearance before the first
// window shows and removes the temporary files when the application ends.
#pragma once

#include <QObject>

namespace orbelle::app {

class AppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Before any window is shown: the stored "appearance" (System Mode unless
    // a title is stored exactly) becomes the application appearance.
    void applicationWillFinishLaunching();
    // At termination: every listed temporary file and its private directory is
    // removed, in list order; failures are skipped silently.
    void applicationWillTerminate();
};

}  // namespace orbelle::app
