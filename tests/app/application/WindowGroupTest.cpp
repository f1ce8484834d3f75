// The window group as the File menu drives it: "New Window" opens another window of
// its own, empty, with its own menu bar; "Close Window" closes the window whose menu
// it is and no other; closing the last window ends the application.
#include "tests/app/support/WindowFixture.h"
#include "tests/app/support/SettingsFixture.h"

#include "app/window/ContentView.h"
#include "app/application/OrbelleApp.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

namespace orbelle::app {
namespace {

using test::settle;

// The item of the window's File menu with this text, or null.
QAction* fileItem(ContentView* window, const QString& text) {
    for (QAction* menu : window->menuBar()->actions()) {
        if (menu->text() != "File" || !menu->menu())
            continue;
        for (QAction* item : menu->menu()->actions())
            if (item->text() == text)
                return item;
    }
    return nullptr;
}

class WindowGroupTest : public test::FreshSettings {
protected:
    void SetUp() override {
        test::FreshSettings::SetUp();
        app_ = std::make_unique<OrbelleApp>();
    }
    void TearDown() override {
        for (ContentView* window : app_->windows())
            delete window;
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::FreshSettings::TearDown();
    }
    // Runs what the menu item posted, deferred deletions of closed windows included.
    static void settleAll() {
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
    // A window showing a map, as after opening a file.
    ContentView* windowWithAMap() {
        ContentView* window = app_->newWindow();
        settle();
        test::putMaps(*window, {test::mapEntry(test::rampMap(), "I_STOKES", "", "map.fits")});
        window->flushUpdates();
        return window;
    }

    std::unique_ptr<OrbelleApp> app_;
};

TEST_F(WindowGroupTest, NewWindowOpensAnotherEmptyWindowWithItsOwnMenus) {
    ContentView* first = windowWithAMap();
    ASSERT_EQ(first->windowTitle(), "I_STOKES[map.fits]");
    QAction* item = fileItem(first, "New Window");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));

    item->trigger();
    settleAll();
    const std::vector<ContentView*> windows = app_->windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0], first);
    ContentView* second = windows[1];
    EXPECT_TRUE(second->isVisible());
    second->flushUpdates();
    EXPECT_EQ(second->windowTitle(), "Orbelle");
    EXPECT_TRUE(second->state().loaded.empty());
    EXPECT_FALSE(second->state().selected);
    EXPECT_NE(second->state().mapview, nullptr);
    EXPECT_NE(second->state().observers, nullptr) << "its start-up tasks ran";
    // The first window keeps its map.
    EXPECT_EQ(first->windowTitle(), "I_STOKES[map.fits]");
    EXPECT_EQ(first->state().loaded.size(), 1u);

    // The new window's own menu bar works as the first one's does.
    EXPECT_NE(second->menuBar(), first->menuBar());
    QAction* again = fileItem(second, "New Window");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, item);
    again->trigger();
    settleAll();
    EXPECT_EQ(app_->windows().size(), 3u);
}

TEST_F(WindowGroupTest, CloseWindowClosesOnlyTheWindowWhoseMenuItIs) {
    const QPointer<ContentView> first = windowWithAMap();
    const QPointer<ContentView> second = app_->newWindow();
    const QPointer<ContentView> third = app_->newWindow();
    settleAll();
    QAction* item = fileItem(second, "Close Window");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));

    item->trigger();
    settleAll();
    EXPECT_TRUE(second.isNull()) << "a closed window is gone, not hidden";
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(third.isNull());
    EXPECT_EQ(app_->windows(), (std::vector<ContentView*>{first.data(), third.data()}));
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(third->isVisible());
    EXPECT_EQ(first->windowTitle(), "I_STOKES[map.fits]");

    // The oldest window's item closes the oldest window.
    QAction* closeFirst = fileItem(first, "Close Window");
    ASSERT_NE(closeFirst, nullptr);
    closeFirst->trigger();
    settleAll();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(app_->windows(), (std::vector<ContentView*>{third.data()}));
}

TEST_F(WindowGroupTest, ClosingTheLastWindowEndsTheApplication) {
    const QPointer<ContentView> first = app_->newWindow();
    const QPointer<ContentView> second = app_->newWindow();
    settleAll();
    QAction* closeFirst = fileItem(first, "Close Window");
    QAction* closeSecond = fileItem(second, "Close Window");
    ASSERT_TRUE(closeFirst && closeSecond);
    int quits = 0;
    const QMetaObject::Connection connection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { ++quits; });

    // In the application's event loop, as the user does it: one window, then the other.
    // Were the first close to end the loop, the second window would stay open.
    QTimer::singleShot(0, qApp, [&] {
        closeFirst->trigger();
        QTimer::singleShot(0, qApp, [&] { closeSecond->trigger(); });
    });
    QTimer deadline;  // a loop the closes did not end fails the test
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    deadline.start(std::chrono::seconds(20));
    const int code = QApplication::exec();
    QObject::disconnect(connection);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(quits, 1);
    settleAll();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(app_->windows().empty());
}

}  // namespace
}  // namespace orbelle::app
