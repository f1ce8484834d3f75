// The application value: its delegate, the open and export request flags that
// the File menu shares with every window, the observer that keeps the
// appearance in step with the stored "appearance", and the window group that
// makes each window with its own menu bar.
#pragma once

#include "app/application/AppDelegate.h"
#include "app/settings/AppStorageObserver.h"
#include "app/window/SharedFlag.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class QMainWindow;

namespace orbelle::app {

class ContentView;

class OrbelleApp : public QObject {
    Q_OBJECT
public:
    // Needs the QApplication. Makes the delegate, lowers both flags, observes
    // "appearance", gives the windows the application icon, keeps windows
    // from merging into tabs and ignores SIGXFSZ (a file-size limit fails the write).
    OrbelleApp();
    ~OrbelleApp() override;

    AppDelegate& delegate() { return *delegate_; }
    const std::shared_ptr<SharedFlag>& askToOpen() const { return askToOpen_; }
    const std::shared_ptr<SharedFlag>& askToSave() const { return askToSave_; }

    // The platform's launch: the delegate applies the stored appearance, the
    // first window opens, and the files named (command-line arguments) are
    // opened in it as if dropped on it.
    void launch(const QStringList& files = {});

    // A new window of the window group: its content view bound to the two
    // flags, closed-means-deleted, with its menu bar. Shown unless `show` is false.
    ContentView* newWindow(bool show = true);
    // The windows of the group that are still open, oldest first.
    std::vector<ContentView*> windows() const;

    // Callback of the "appearance" observer; only the new value counts.
    void onAppearanceChange(const QVariant& oldValue, const QVariant& newValue);

private:
    void installMenus(ContentView* window);
    void clearUntakenRequest(const std::shared_ptr<SharedFlag>& flag);

    std::unique_ptr<AppDelegate> delegate_;
    std::shared_ptr<SharedFlag> askToOpen_;
    std::shared_ptr<SharedFlag> askToSave_;
    std::unique_ptr<AppStorageObserver> appearanceObserver_;
    std::vector<QPointer<ContentView>> windows_;
    int openListener_ = 0;
    int saveListener_ = 0;
};

}  // namespace orbelle::app
