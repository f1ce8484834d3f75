// The main toolbar: its items, the rules of its buttons, the disabled states, the
// magnification slider, the fixed bar, and the stored arrangement that the context
// menu and the customisation dialog edit for every window.
#include "tests/app/support/WindowFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/app/support/SettingsFixture.h"

#include "app/window/ContentView.h"
#include "app/application/Menus.h"
#include "app/toolbar/Toolbar.h"
#include "app/toolbar/ToolbarArrangement.h"
#include "app/toolbar/ToolbarCustomizer.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <memory>

namespace orbelle::app {
namespace {

using test::settle;

const QStringList kDefault{"toggleSidebar", "projection", "magnification", "orientation", "color", "transform",
                           "range",         "lighting",   "spacer",        "statistics",  "info"};

data::SamplesRef someSamples() { return std::make_shared<const data::Samples>(data::Samples{1, 2, 3}); }

class ToolbarTest : public test::FreshSettings {
protected:
    void SetUp() override {
        test::FreshSettings::SetUp();
        view = openWindow();
    }
    void TearDown() override {
        if (ToolbarCustomizer* dialog = findDialog())
            delete dialog;
        windows.clear();
        settle();
        test::FreshSettings::TearDown();
    }

    ContentView* openWindow() {
        windows.push_back(std::make_unique<ContentView>(std::make_shared<SharedFlag>(), std::make_shared<SharedFlag>()));
        ContentView* window = windows.back().get();
        window->show();
        settle();
        window->flushUpdates();
        return window;
    }
    void flush() {
        for (auto& window : windows)
            window->flushUpdates();
        settle();
    }
    static QToolBar* bar(const ContentView* window) { return window->findChild<QToolBar*>("mainToolbar"); }
    QAction* item(const char* id) const { return bar(view)->findChild<QAction*>(id); }
    static QStringList shown(const ContentView* window) {
        QStringList ids;
        for (const QAction* action : bar(window)->actions())
            ids << action->objectName();
        return ids;
    }
    static ToolbarCustomizer* findDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<ToolbarCustomizer*>(w))
                return dialog;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<ToolbarCustomizer*>(w))
                return dialog;
        return nullptr;
    }
    // Right-clicks the bar and returns the context menu that pops up.
    QMenu* rightClick(ContentView* window) {
        QToolBar* b = bar(window);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), b->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(b, &event);
        settle();
        return b->findChild<QMenu*>("toolbarContextMenu");
    }
    const WindowState& state() const { return view->state(); }

    std::vector<std::unique_ptr<ContentView>> windows;
    ContentView* view = nullptr;
};

TEST_F(ToolbarTest, ItemsComeInOrderWithTheirHelpTextsAndIcons) {
    EXPECT_EQ(shown(view), kDefault);
    const std::vector<std::pair<const char*, const char*>> help{
        {"toggleSidebar", "Toggle Sidebar"}, {"projection", "Map Projection"},
        {"magnification", "View Magnification"}, {"orientation", "View Orientation"},
        {"color", "Color Scheme"}, {"transform", "Data Transform"},
        {"range", "Colorbar & Range"}, {"lighting", "Lighting Effects"},
        {"statistics", "Data Statistics"}, {"info", "HEALPix Header"}};
    for (const auto& [id, text] : help) {
        SCOPED_TRACE(id);
        ASSERT_NE(item(id), nullptr);
        EXPECT_EQ(item(id)->toolTip(), QString::fromUtf8(text));
        // The text shows as written where the bar overflows into a menu: no shortcut letter.
        EXPECT_TRUE(QKeySequence::mnemonic(item(id)->text()).isEmpty());
        if (std::string_view(id) != "magnification") {
            // Buttons show their symbol only; the icon draws at toolbar size.
            EXPECT_FALSE(item(id)->icon().pixmap(24, 24).isNull());
            auto* button = qobject_cast<QToolButton*>(bar(view)->widgetForAction(item(id)));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
    }
    // The groups only collect items: nothing between them on the bar.
    for (const QAction* action : bar(view)->actions())
        EXPECT_FALSE(action->isSeparator());
}

// The rules of the row, range, statistics and info items, from a given state.
TEST_F(ToolbarTest, ButtonsFollowTheToggleRules) {
    using T = ShowToolbar;
    using O = ShowOverlay;
    struct Case {
        const char* press;
        T toolbar;
        O overlay;
        bool colorbar;
        T toolbarAfter;
        O overlayAfter;
        bool colorbarAfter;
    };
    const Case cases[] = {
        // A row item: another row or none is replaced by R; the overlay always goes.
        {"projection", T::none, O::none, false, T::projection, O::none, false},
        {"projection", T::color, O::none, false, T::projection, O::none, false},
        {"projection", T::none, O::statview, false, T::projection, O::none, false},
        {"color", T::projection, O::infoview, true, T::color, O::none, true},
        // R shown: without an overlay R closes, with one R stays and the overlay goes.
        {"projection", T::projection, O::none, false, T::none, O::none, false},
        {"projection", T::projection, O::statview, false, T::projection, O::none, false},
        {"orientation", T::orientation, O::none, true, T::none, O::none, true},
        {"transform", T::transform, O::infoview, false, T::transform, O::none, false},
        {"lighting", T::none, O::none, false, T::lighting, O::none, false},
        {"lighting", T::lighting, O::none, false, T::none, O::none, false},
        // The range item: an overlay shows the bar, else the bar flips; the row stays.
        {"range", T::none, O::none, false, T::none, O::none, true},
        {"range", T::color, O::none, true, T::color, O::none, false},
        {"range", T::none, O::statview, false, T::none, O::none, true},
        {"range", T::projection, O::infoview, true, T::projection, O::none, true},
        // Statistics and info switch their overlay and replace the other; row and bar stay.
        {"statistics", T::projection, O::none, true, T::projection, O::statview, true},
        {"statistics", T::none, O::statview, false, T::none, O::none, false},
        {"statistics", T::color, O::infoview, false, T::color, O::statview, false},
        {"info", T::none, O::none, false, T::none, O::infoview, false},
        {"info", T::transform, O::infoview, true, T::transform, O::none, true},
        {"info", T::none, O::statview, false, T::none, O::infoview, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.press) + " from row " + std::to_string(int(c.toolbar)) + ", overlay " +
                     std::to_string(int(c.overlay)) + ", bar " + std::to_string(c.colorbar));
        WindowState& w = view->write();
        w.cdf = someSamples();
        w.info = "SIMPLE  =                    T";
        w.lighting.enabled = true;
        w.toolbar = c.toolbar;
        w.overlay = c.overlay;
        w.colorbar = c.colorbar;
        flush();
        item(c.press)->trigger();
        flush();
        EXPECT_EQ(state().toolbar, c.toolbarAfter);
        EXPECT_EQ(state().overlay, c.overlayAfter);
        EXPECT_EQ(state().colorbar, c.colorbarAfter);
    }
}

TEST_F(ToolbarTest, ItemsAreUnavailableWithoutTheirData) {
    struct Case {
        bool lighting;
        bool cdf;
        bool info;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, false},
                         Case{true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.lighting) + std::to_string(c.cdf) + std::to_string(c.info));
        WindowState& w = view->write();
        w.lighting.enabled = c.lighting;
        w.cdf = c.cdf ? someSamples() : nullptr;
        w.info = c.info ? std::optional<std::string>("HDR") : std::nullopt;
        w.overlay = ShowOverlay::none;
        flush();
        EXPECT_EQ(item("lighting")->isEnabled(), c.lighting);
        EXPECT_EQ(item("statistics")->isEnabled(), c.cdf);
        EXPECT_EQ(item("info")->isEnabled(), c.info);
        for (const char* always : {"toggleSidebar", "projection", "orientation", "color", "transform", "range"})
            EXPECT_TRUE(item(always)->isEnabled()) << always;
        // A dimmed item cannot be pressed: the overlay stays as it is.
        item("statistics")->trigger();
        flush();
        EXPECT_EQ(state().overlay, c.cdf ? ShowOverlay::statview : ShowOverlay::none);
        view->write().overlay = ShowOverlay::none;
        flush();
        item("info")->trigger();
        flush();
        EXPECT_EQ(state().overlay, c.info ? ShowOverlay::infoview : ShowOverlay::none);
    }

    // Lighting turned off with its row shown: the row stays, only the item dims.
    view->write().lighting.enabled = true;
    view->write().toolbar = ShowToolbar::lighting;
    flush();
    view->write().lighting.enabled = false;
    flush();
    EXPECT_EQ(state().toolbar, ShowToolbar::lighting);
    EXPECT_FALSE(item("lighting")->isEnabled());

    // Without the chart library the statistics item is unavailable whatever the data.
    QToolBar other;
    view->addPart<Toolbar>(&other, false);
    view->write().cdf = someSamples();
    flush();
    EXPECT_FALSE(other.findChild<QAction*>("statistics")->isEnabled());
    EXPECT_TRUE(item("statistics")->isEnabled());
}

TEST_F(ToolbarTest, SliderWritesAndShowsTheMagnification) {
    auto* slider = bar(view)->findChild<QSlider*>("magnificationSlider");
    auto* out = bar(view)->findChild<QToolButton*>("zoomOut");
    auto* in = bar(view)->findChild<QToolButton*>("zoomIn");
    ASSERT_TRUE(slider && out && in);
    EXPECT_EQ(out->text(), QString::fromUtf8("－"));
    EXPECT_EQ(in->text(), QString::fromUtf8("＋"));
    EXPECT_EQ(bar(view)->widgetForAction(item("magnification"))->width(), 160);

    slider->setValue(slider->maximum());
    flush();
    EXPECT_EQ(state().magnification, 10.0);
    slider->setValue(slider->minimum() + (slider->maximum() - slider->minimum()) / 4);
    flush();
    EXPECT_DOUBLE_EQ(state().magnification, 2.5);

    // Zoom from elsewhere (the map) shows on the slider and writes nothing back.
    view->write().magnification = 7.25;
    flush();
    EXPECT_EQ(slider->value(), 725);
    EXPECT_EQ(state().magnification, 7.25);
    view->write().magnification = std::numeric_limits<double>::quiet_NaN();
    flush();
    EXPECT_EQ(slider->value(), 0);
    EXPECT_TRUE(std::isnan(state().magnification));

    // The end buttons step by one towards their end and stop there.
    struct Case {
        double from;
        QToolButton* press;
        double after;
    };
    for (const Case c : {Case{3.5, in, 4.5}, Case{9.6, in, 10}, Case{10, in, 10}, Case{0.4, out, 0},
                         Case{0, out, 0}, Case{std::numeric_limits<double>::quiet_NaN(), in, 1}}) {
        SCOPED_TRACE(c.from);
        view->write().magnification = c.from;
        flush();
        c.press->click();
        flush();
        EXPECT_DOUBLE_EQ(state().magnification, c.after);
    }
}

TEST_F(ToolbarTest, SidebarItemTogglesTheActiveWindowsSidebar) {
    QWidget* sidebar = view->findChild<QWidget*>("sidebar");
    // No active window: nothing happens.
    QApplication::setActiveWindow(nullptr);
    item("toggleSidebar")->trigger();
    EXPECT_TRUE(sidebar->isVisible());

    view->activateWindow();
    QApplication::setActiveWindow(view);
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::activeWindow() == view; },
                                     std::chrono::seconds(5)));
    item("toggleSidebar")->trigger();
    EXPECT_FALSE(sidebar->isVisible());
    item("toggleSidebar")->trigger();
    EXPECT_TRUE(sidebar->isVisible());
}

TEST_F(ToolbarTest, SidebarDraggedShutComesBackFromTheItemAndTheViewMenu) {
    view->activateWindow();
    QApplication::setActiveWindow(view);
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::activeWindow() == view; },
                                     std::chrono::seconds(5)));
    auto* menus = new ViewMenus(view, view);
    menus->addBody(view->menuBar()->addMenu("View"));
    auto* splitter = view->findChild<QSplitter*>("navigation");
    QWidget* sidebar = view->findChild<QWidget*>("sidebar");
    ASSERT_NE(splitter, nullptr);
    const int defaultWidth = splitter->sizes()[0];
    ASSERT_GT(defaultWidth, 0);
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    const std::pair<const char*, QAction*> commands[] = {{"toolbar item", item("toggleSidebar")},
                                                         {"View menu", menus->sidebarAction()}};
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        splitter->setSizes({0, total});  // the user drags the column shut
        ASSERT_EQ(splitter->sizes()[0], 0);
        ASSERT_TRUE(sidebar->isVisible());
        menus->refresh();  // as when the menu opens
        EXPECT_EQ(menus->sidebarAction()->text(), "Show Sidebar");
        command->trigger();
        EXPECT_TRUE(sidebar->isVisible());
        EXPECT_EQ(splitter->sizes()[0], defaultWidth);
        menus->refresh();
        EXPECT_EQ(menus->sidebarAction()->text(), "Hide Sidebar");
        // Hidden and shown again, a column of its own width keeps it.
        splitter->setSizes({defaultWidth + 40, total - defaultWidth - 40});
        command->trigger();
        EXPECT_FALSE(sidebar->isVisible());
        command->trigger();
        EXPECT_TRUE(sidebar->isVisible());
        EXPECT_EQ(splitter->sizes()[0], defaultWidth + 40);
    }
}

TEST_F(ToolbarTest, WindowToolbarIsFixedAtTheTop) {
    QToolBar* b = bar(view);
    EXPECT_FALSE(b->isMovable());
    EXPECT_FALSE(b->isFloatable());
    EXPECT_FALSE(b->isFloating());
    EXPECT_EQ(b->allowedAreas(), Qt::TopToolBarArea);
    EXPECT_EQ(view->toolBarArea(b), Qt::TopToolBarArea);
    // The window's own toolbar menu offers no switch for it.
    std::unique_ptr<QMenu> popup(view->createPopupMenu());
    if (popup) {
        for (const QAction* action : popup->actions())
            EXPECT_FALSE(action->isVisible()) << action->text().toStdString();
    }
    // A right click on the bar brings the customisation menu, not the window's.
    QMenu* menu = rightClick(view);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_NE(menu->findChild<QAction*>("customizeToolbar"), nullptr);
    menu->close();
}

TEST_F(ToolbarTest, ContextMenuHidesAndShowsItemsInEveryWindow) {
    ContentView* second = openWindow();
    QMenu* menu = rightClick(view);
    ASSERT_NE(menu, nullptr);
    QAction* projection = menu->findChild<QAction*>("projection");
    ASSERT_NE(projection, nullptr);
    EXPECT_EQ(menu->findChild<QAction*>("range")->text(), "Colorbar && Range");  // "&" shown, not a shortcut
    EXPECT_TRUE(projection->isChecked());
    projection->trigger();
    menu->close();
    settle();
    QStringList without = kDefault;
    without.removeAll("projection");
    EXPECT_EQ(shown(view), without);
    EXPECT_EQ(shown(second), without);
    EXPECT_EQ(storedArrangement(), without);

    // Also the slider, which lives off the bar while hidden.
    menu = rightClick(second);
    menu->findChild<QAction*>("magnification")->trigger();
    menu->close();
    without.removeAll("magnification");
    EXPECT_EQ(shown(view), without);

    // Shown again, each comes back at its default place among the shown items.
    menu = rightClick(second);
    EXPECT_FALSE(menu->findChild<QAction*>("magnification")->isChecked());
    menu->findChild<QAction*>("magnification")->trigger();
    menu->close();
    menu = rightClick(view);
    menu->findChild<QAction*>("projection")->trigger();
    menu->close();
    EXPECT_EQ(shown(view), kDefault);
    EXPECT_EQ(shown(second), kDefault);
    // The slider still works once back on the bar.
    view->findChild<QSlider*>("magnificationSlider")->setValue(300);
    flush();
    EXPECT_EQ(state().magnification, 3.0);

    // "Customize Toolbar..." opens the dialog.
    menu = rightClick(view);
    menu->findChild<QAction*>("customizeToolbar")->trigger();
    menu->close();
    ASSERT_NE(findDialog(), nullptr);
    EXPECT_TRUE(findDialog()->isVisible());
}

TEST_F(ToolbarTest, DialogReordersHidesAndRestores) {
    ContentView* second = openWindow();
    // Opened from the View menu, where the window's toolbar commands are.
    auto* menus = new ViewMenus(view, view->menuBar());
    menus->addBody(view->menuBar()->addMenu("View"));
    ASSERT_TRUE(menus->customizeToolbarAction()->isEnabled());
    menus->customizeToolbarAction()->trigger();
    ToolbarCustomizer* dialog = findDialog();
    ASSERT_NE(dialog, nullptr);
    QListWidget* list = dialog->list();
    ASSERT_EQ(list->count(), 11);
    EXPECT_EQ(dialog->arrangement(), kDefault);
    EXPECT_FALSE(dialog->upButton()->isEnabled());

    // "info" to the top, by moving it up ten times.
    list->setCurrentRow(10);
    EXPECT_FALSE(dialog->downButton()->isEnabled());
    for (int i = 0; i < 10; ++i)
        dialog->upButton()->click();
    QStringList moved = kDefault;
    moved.move(10, 0);
    EXPECT_EQ(shown(view), moved);
    EXPECT_EQ(shown(second), moved);
    EXPECT_FALSE(dialog->upButton()->isEnabled());

    // Unchecked items go off the bar but keep their place in the list.
    list->item(2)->setCheckState(Qt::Unchecked);  // "projection"
    moved.removeAt(2);
    EXPECT_EQ(shown(view), moved);
    EXPECT_EQ(list->item(2)->data(Qt::UserRole).toString(), "projection");
    // Moving a hidden item changes nothing on the bar.
    list->setCurrentRow(2);
    dialog->downButton()->click();
    EXPECT_EQ(shown(view), moved);
    EXPECT_EQ(storedArrangement(), moved);

    // A change made from a context menu shows in the open dialog.
    QMenu* menu = rightClick(second);
    menu->findChild<QAction*>("spacer")->trigger();
    menu->close();
    moved.removeAll("spacer");
    EXPECT_EQ(dialog->arrangement(), moved);

    dialog->restoreButton()->click();
    EXPECT_FALSE(store().objectForKey(kMainToolbarKey).isValid());
    EXPECT_EQ(shown(view), kDefault);
    EXPECT_EQ(shown(second), kDefault);
    EXPECT_EQ(dialog->arrangement(), kDefault);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->data(Qt::UserRole).toString(), kDefault[i]);
}

// What a window shows for a stored value, read at start and followed while open.
TEST_F(ToolbarTest, StoredArrangementIsReadOrReplacedByTheDefault) {
    struct Case {
        const char* what;
        QVariant stored;
        QStringList expected;
    };
    const Case cases[] = {
        {"order of its own", QString("info,projection,spacer"), {"info", "projection", "spacer"}},
        {"one item", QString("color"), {"color"}},
        {"every item hidden", QString(""), {}},
        {"unquoted list in the file", QStringList{"range", "toggleSidebar"}, {"range", "toggleSidebar"}},
        {"unknown identifier", QString("projection,telescope"), kDefault},
        {"repeated identifier", QString("info,info"), kDefault},
        {"case differs", QString("Projection"), kDefault},
        {"not text", QVariantMap{{"projection", 1}}, kDefault},
        {"a number", QVariant(3.5), kDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Through the file, as the next start reads it.
        store().setObject(kMainToolbarKey, c.stored);
        store().synchronize();
        store().reload();
        ContentView* fresh = openWindow();
        EXPECT_EQ(shown(fresh), c.expected);
        // Written while the window is open.
        store().removeObject(kMainToolbarKey);
        store().setObject(kMainToolbarKey, c.stored);
        EXPECT_EQ(shown(fresh), c.expected);
        windows.pop_back();
        settle();
    }
    // What the toolbar itself writes reads back the same through the file.
    for (const QStringList& written : {QStringList{}, QStringList{"info"}, QStringList{"spacer", "range"}}) {
        storeArrangement(written);
        store().reload();
        EXPECT_EQ(storedArrangement(), written);
    }
}

}  // namespace
}  // namespace orbelle::app
