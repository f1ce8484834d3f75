// The application value and its window group.
#include "app/application/OrbelleApp.h"

#include "app/application/AppIcon.h"
#include "app/application/Appearance.h"
#include "app/window/ContentView.h"
#include "app/application/Menus.h"
#include "data/Preference.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <csignal>

namespace orbelle::app {

OrbelleApp::OrbelleApp()
    : delegate_(std::make_unique<AppDelegate>()),
      askToOpen_(std::make_shared<SharedFlag>()),
      askToSave_(std::make_shared<SharedFlag>()) {
    appearanceObserver_ = std::make_unique<AppStorageObserver>(
        data::Preference<data::Appearance>::key,
        [this](const QVariant& oldValue, const QVariant& newValue) { onAppearanceChange(oldValue, newValue); });
    appearanceObserver_->registerWithStore();
    QApplication::setWindowIcon(applicationIcon());  // every window's, and the task switcher's
    // A file-size limit (ulimit -f) must fail the write that meets it, with EFBIG, and not
    // end the application with all its windows.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt windows never merge into tabs, so there is no tabbing to turn off.

    // Each window has its own menu bar here, so closing the last window ends
    // the application; the temporary files go then.
    QApplication::setQuitOnLastWindowClosed(true);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delegate_->applicationWillTerminate(); });

    openListener_ = askToOpen_->addListener([this] { clearUntakenRequest(askToOpen_); });
    saveListener_ = askToSave_->addListener([this] { clearUntakenRequest(askToSave_); });
}

OrbelleApp::~OrbelleApp() {
    askToOpen_->removeListener(openListener_);
    askToSave_->removeListener(saveListener_);
}

void OrbelleApp::launch(const QStringList& files) {
    delegate_->applicationWillFinishLaunching();
    ContentView* window = newWindow();
    if (!files.isEmpty())
        window->openPaths(files);
}

ContentView* OrbelleApp::newWindow(bool show) {
    auto* window = new ContentView(askToOpen_, askToSave_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    installMenus(window);
    windows_.emplace_back(window);
    if (show)
        window->show();
    return window;
}

std::vector<ContentView*> OrbelleApp::windows() const {
    std::vector<ContentView*> open;
    for (const QPointer<ContentView>& window : windows_)
        if (window)
            open.push_back(window.data());
    return open;
}

void OrbelleApp::installMenus(ContentView* window) {
    QMenuBar* bar = window->menuBar();

    // File: the request items come before the window group's own items.
    QMenu* fileMenu = bar->addMenu(QStringLiteral("File"));
    auto* file = new FileMenus(askToOpen_, askToSave_, bar);
    file->addContent(fileMenu);
    QAction* newWindowAction = fileMenu->addAction(QStringLiteral("New Window"));
    newWindowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(newWindowAction, &QAction::triggered, this, [this] { newWindow(); });
    fileMenu->addSeparator();
    QAction* closeAction = fileMenu->addAction(QStringLiteral("Close Window"));
    closeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeAction, &QAction::triggered, window, &QWidget::close);
    fileMenu->addSeparator();
    QAction* quitAction = fileMenu->addAction(QStringLiteral("Quit"));
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quitAction, &QAction::triggered, qApp, [] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });

    auto* view = new ViewMenus(window, bar);
    view->addBody(bar->addMenu(QStringLiteral("View")));

    auto* dataMenus = new DataMenus(bar);
    dataMenus->addBody(bar);
}

void OrbelleApp::onAppearanceChange(const QVariant&, const QVariant& newValue) {
    if (!newValue.isValid() || newValue.typeId() != QMetaType::QString)
        return;
    const std::optional<data::Appearance> appearance =
        data::fromTitle<data::Appearance>(newValue.toString().toStdString());
    if (!appearance)
        return;
    setApplicationAppearance(*appearance);
}

// A raised request is lowered by the window that acts on it, in the update that
// follows the raise. When none did (no window was key, or the key window has
// no map view yet, or a dialog was active), the request is lowered here, so
// that the next "Open File..." or "Export As..." raises it afresh.
void OrbelleApp::clearUntakenRequest(const std::shared_ptr<SharedFlag>& flag) {
    if (!flag->value())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, weak = std::weak_ptr<SharedFlag>(flag)] {
            const std::shared_ptr<SharedFlag> raised = weak.lock();
            if (!raised || !raised->value())
                return;
            for (ContentView* window : windows())
                window->flushUpdates();  // let every window see the request first
            if (raised->value())
                raised->set(false);
        },
        Qt::QueuedConnection);
}

}  // namespace orbelle::app
