// The store observers, the menus' stored-setting wrappers and the three command
// sets: titles, order, dividers and shortcuts, what they show, what they write.
#include "tests/app/support/SettingsFixture.h"

#include "app/settings/AppStorageObserver.h"
#include "app/application/Menus.h"
#include "app/settings/Observers.h"
#include "app/settings/StoredSetting.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <memory>
#include <string>
#include <vector>

namespace orbelle::app {
namespace {

using test::FreshSettings;

// ---- observers ------------------------------------------------------------------

using ObserverTest = FreshSettings;

// One delivered change, copied out of the callback's references so that it can be checked after
// the write has returned.
struct Seen {
    QVariant oldValue, newValue;
};

TEST_F(ObserverTest, DeliversOldAndNewValueOfItsKeyOnlyWhileRegistered) {
    std::vector<Seen> seen;
    // The callback holds seen by reference, so seen is declared first and outlives the observer
    // even when an assertion ends the test early.
    auto observer = std::make_unique<AppStorageObserver>(
        "projection", [&](const QVariant& o, const QVariant& n) { seen.push_back({o, n}); });

    // Although this write must not be delivered, it still matters: "Hammer" has to come back below
    // as the old value of the first delivered change. The old value therefore comes from what the
    // store held, not from what the observer saw last.
    store().setString("projection", "Hammer");
    EXPECT_TRUE(seen.empty()) << "not registered yet";

    observer->registerWithStore();
    observer->registerWithStore();  // a second registration adds nothing
    store().setString("projection", "Werner");
    // A write to another key. The single entry expected next rules out both a delivery for this
    // key and a double delivery from the repeated registration.
    store().setString("orientation", "North Pole");
    // An ASSERT, because the lines after it index into the vector and would read past its end if
    // nothing had been delivered.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].oldValue.toString(), "Hammer");
    EXPECT_EQ(seen[0].newValue.toString(), "Werner");

    store().removeObject("projection");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].newValue.isValid()) << "a removed key has no new value";

    observer.reset();
    store().setString("projection", "Lambert");
    EXPECT_EQ(seen.size(), 2u) << "destruction unregisters";
}

TEST_F(ObserverTest, IgnoresOtherKeyPaths) {
    int calls = 0;
    AppStorageObserver observer("lighting", [&](const QVariant&, const QVariant&) { ++calls; });
    // Calls the observer directly instead of writing to the store, so the comparison of key paths
    // is tested in the observer itself. The two near misses differ from "lighting" by a capital
    // letter and by a trailing space, so the match has to be exact.
    observer.observeValue("Lighting", QVariant(), QVariant(true));
    observer.observeValue("lighting ", QVariant(), QVariant(true));
    EXPECT_EQ(calls, 0);
    observer.observeValue("lighting", QVariant(), QVariant(true));
    EXPECT_EQ(calls, 1);
}

TEST_F(ObserverTest, RegistryKeepsOneObserverPerKeyAndReleasesThemWithItself) {
    int first = 0, second = 0;
    auto registry = std::make_unique<Observers>();
    // The test keeps no reference to the observers it hands over, so whether they live on after
    // the registry is reset depends on the registry alone.
    EXPECT_TRUE(registry->add(
        std::make_shared<AppStorageObserver>("cursor", [&](const QVariant&, const QVariant&) { ++first; })));
    EXPECT_FALSE(registry->add(
        std::make_shared<AppStorageObserver>("cursor", [&](const QVariant&, const QVariant&) { ++second; })));
    // One write tells the two observers apart: with both registered, first and second would each
    // be 1.
    store().setBool("cursor", true);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0) << "the refused observer was never registered";

    registry.reset();
    // The value changes from true to false, so an observer that was still registered would have a
    // real change to report, and first would become 2.
    store().setBool("cursor", false);
    EXPECT_EQ(first, 1);
}

// ---- stored-setting wrappers ------------------------------------------------------

using StoredSettingTest = FreshSettings;

TEST_F(StoredSettingTest, EnumerationsFallBackToTheirDefaultWithoutRewritingTheStore) {
    struct Case {
        QVariant stored;
        data::Projection expected;
    };
    // The accented literal is split in two because a hex escape takes in every hex digit that
    // follows it: unsplit, the final e would be read as part of the escape. The list holding just
    // "Hammer" is there because QVariant::toString() turns a one-element string list into that
    // element, so a wrapper that only converted to text would accept it.
    const Case cases[] = {
        {QVariant(), data::Projection::mollweide},                                  // nothing stored
        {QVariant(QString("Hammer")), data::Projection::hammer},
        {QVariant(QString("hammer")), data::Projection::mollweide},                 // letter case counts
        {QVariant(QString(" Hammer")), data::Projection::mollweide},                // nothing is trimmed
        {QVariant(QString::fromUtf8("Plate Carr\xC3\xA9" "e")), data::Projection::cylindrical},
        {QVariant(QString("Plate Carree")), data::Projection::mollweide},
        {QVariant(42), data::Projection::mollweide},                                // not a text
        {QVariant(true), data::Projection::mollweide},
        {QVariant(QStringList{"Hammer"}), data::Projection::mollweide},
    };
    // One wrapper serves all the cases, so value() has to follow the store at each call; a value
    // cached at construction would fail from the "Hammer" row on.
    const StoredSetting<data::Projection> projection;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // An invalid QVariant stands for "nothing stored". The key is then removed, so no case
        // sees what the one before it left behind.
        if (c.stored.isValid())
            store().setObject("projection", c.stored);
        else
            store().removeObject("projection");
        EXPECT_EQ(projection.value(), c.expected);
        EXPECT_EQ(store().objectForKey("projection"), c.stored) << "reading never rewrites";
    }
}

TEST_F(StoredSettingTest, BooleansFallBackToTheirDeclaredDefault) {
    // Both expected results belong to the same stored value. Where they are equal, the value was
    // readable and the default plays no part; where they differ, as for "yes" (false, true), each
    // wrapper fell back to its own default.
    struct Case {
        QVariant stored;
        bool whenDefaultFalse, whenDefaultTrue;
    };
    const Case cases[] = {
        {QVariant(), false, true},
        {QVariant(true), true, true},
        {QVariant(false), false, false},
        {QVariant(QString("true")), true, true},    // how the settings file keeps Booleans
        {QVariant(QString("false")), false, false},
        {QVariant(QString("0")), false, false},     // numeric text, as the store reads it
        {QVariant(QString("1")), true, true},
        {QVariant(QString("yes")), false, true},    // unreadable
        {QVariant(QString("TRUE")), false, true},
        {QVariant(7), false, true},
    };
    // Two keys with opposite defaults. A single key could not tell a fallback from a value read as
    // the same Boolean: 7 gives false for lighting but true for viewFromInside, so it is neither
    // converted to true nor read as false.
    const StoredBool lighting("lighting", false), inside("viewFromInside", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        for (const char* key : {"lighting", "viewFromInside"}) {
            if (c.stored.isValid())
                store().setObject(key, c.stored);
            else
                store().removeObject(key);
        }
        EXPECT_EQ(lighting.value(), c.whenDefaultFalse);
        EXPECT_EQ(inside.value(), c.whenDefaultTrue);
        EXPECT_EQ(store().objectForKey("viewFromInside"), c.stored);
        // For default-false keys the wrapper agrees with the store's direct reader.
        EXPECT_EQ(lighting.value(), store().boolForKey("lighting"));
    }
}

// ---- menus -------------------------------------------------------------------------

// One line per item: "title|shortcut", "---" for a divider, "title>" for a submenu,
// and "*" in front of a checked item.
std::vector<std::string> describe(const QMenu* menu) {
    std::vector<std::string> lines;
    for (const QAction* action : menu->actions()) {
        // Dividers are actions too, so they take up a position in actions(). The tests that pick
        // an item by index have to count them.
        if (action->isSeparator()) {
            lines.push_back("---");
            continue;
        }
        // A checked "View From Inside" with its shortcut becomes "*View From Inside|Ctrl+Alt+I".
        // An unchecked toggle gets no mark, so its line looks the same as that of a plain command.
        std::string line = action->isChecked() ? "*" : "";
        line += action->text().toStdString();
        if (action->menu())
            line += ">";
        // PortableText keeps the expected strings the same on every platform; the native form on
        // macOS would use symbols.
        if (!action->shortcut().isEmpty())
            line += "|" + action->shortcut().toString(QKeySequence::PortableText).toStdString();
        lines.push_back(line);
    }
    return lines;
}

using Lines = std::vector<std::string>;

// Builds the three command sets on one main window over fresh settings. SetUp is inherited, so the
// store is already empty when a test body starts.
class MenusTest : public FreshSettings {
protected:
    // Called by each test rather than from SetUp, so that a test can store values first and have
    // the menus meet them when they are built.
    void build() {
        window_ = std::make_unique<QMainWindow>();
        auto* toolbar = window_->addToolBar("Toolbar");
        // The toolbar and sidebar test looks both widgets up by these object names, so a name
        // changed here has to change there too.
        toolbar->setObjectName("mainToolbar");
        auto* sidebar = new QWidget(window_.get());
        sidebar->setObjectName("sidebar");
        window_->setCentralWidget(sidebar);
        bar_ = window_->menuBar();
        file_ = new FileMenus(open_, save_, bar_);
        fileMenu_ = bar_->addMenu("File");
        file_->addContent(fileMenu_);
        view_ = new ViewMenus(window_.get(), bar_);
        viewMenu_ = bar_->addMenu("View");
        view_->addBody(viewMenu_);
        data_ = new DataMenus(bar_);
        dataMenu_ = data_->addBody(bar_);
    }
    void TearDown() override {
        // The window goes first, so none of its widgets is alive when the base class moves the
        // store to another file and reloads it. The menu bar belongs to the window, so bar_
        // dangles from here on.
        window_.reset();
        FreshSettings::TearDown();
    }

    // The test and the File menu share these two flags, so a request raised by a menu item can be
    // read here directly.
    std::shared_ptr<SharedFlag> open_ = std::make_shared<SharedFlag>();
    std::shared_ptr<SharedFlag> save_ = std::make_shared<SharedFlag>();
    std::unique_ptr<QMainWindow> window_;
    QMenuBar* bar_ = nullptr;
    FileMenus* file_ = nullptr;
    ViewMenus* view_ = nullptr;
    DataMenus* data_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* dataMenu_ = nullptr;
};

TEST_F(MenusTest, FreshAccountShowsEveryDeclaredDefault) {
    build();
    EXPECT_EQ(describe(fileMenu_), (Lines{"Open File...|Ctrl+O", "Export As...|Ctrl+S", "---"}));
    // The window has not been shown yet, so isVisible() is false for the toolbar and the sidebar,
    // and still both titles must read "Hide". A title based on isVisible() would fail here.
    EXPECT_EQ(describe(viewMenu_),
              (Lines{"Appearance>", "---", "*View From Inside|Ctrl+Alt+I", "Cursor Readout|Ctrl+Alt+R",
                     "Lighting Effects|Ctrl+Alt+E", "---", "Show Color Bar|Ctrl+Alt+C", "---",
                     "Hide Toolbar|Ctrl+Alt+B", "Customize Toolbar...", "---", "Hide Sidebar|Ctrl+Alt+S"}));
    EXPECT_EQ(describe(view_->appearanceMenu()), (Lines{"Dark Mode", "Light Mode", "*System Mode"}));
    EXPECT_EQ(describe(dataMenu_), (Lines{"Default Source>", "---", "Projection>", "Orientation>",
                                          "Color Scheme>", "---", "Transform>"}));
    EXPECT_EQ(describe(data_->sourcePicker()),
              (Lines{"*Temperature I", "---", "Polarization Q", "Polarization U", "Polarization E",
                     "Polarization B", "Polarization P", "---", "Vector Field X", "Vector Field Y",
                     "Vector Field V"}));
    EXPECT_EQ(describe(data_->projectionPicker()),
              (Lines{"*Mollweide", "Hammer", "Lambert", "Isometric", "Gnomonic", "Mercator",
                     "Plate Carr\xC3\xA9" "e", "Werner"}));
    EXPECT_EQ(describe(data_->orientationPicker()),
              (Lines{"*Equator", "North Pole", "South Pole", "---", "Ecliptic", "Ecliptic North",
                     "Ecliptic South", "---", "As Specified"}));
    EXPECT_EQ(describe(data_->colorSchemePicker()),
              (Lines{"*Planck", "HEALPix CMB", "Greyscale", "Hot", "Cold", "Frequency Map", "GRV", "BGRY"}));
    EXPECT_EQ(describe(data_->transformPicker()),
              (Lines{"*None", "---", "Log", "Arcsinh", "Arctan", "Tanh", "---", "Equalized", "Normalized"}));
    // No item in the Data menu shows this setting, so its key and default are checked on the
    // wrapper itself.
    EXPECT_EQ(data_->convolution.key(), "convolution");
    EXPECT_EQ(data_->convolution.value(), data::DataConvolution::none);

    // Nothing was written by building and showing the menus.
    EXPECT_TRUE(platform::DefaultsStore::standard().stringForKey("projection") == std::nullopt);
    // The item above is checked purely because its default is true; the key itself must still be
    // absent.
    EXPECT_FALSE(store().objectForKey("viewFromInside").isValid());
}

TEST_F(MenusTest, WrongStoredValuesShowTheDefaultAndStayStored) {
    // All five values are stored before build(), so the menus meet them on their first read. The
    // texts are near misses, such as a wrong letter case or a trailing space, and would pass if
    // the comparison were looser.
    store().setString("projection", "hammer");
    store().setString("colorScheme", "Hot ");
    store().setObject("orientation", QVariant(3));
    store().setString("showColorBar", "maybe");
    store().setString("appearance", "dark mode");
    build();
    // In each of these three pickers the default is the first item, so index 0 being checked means
    // the fallback was used.
    EXPECT_TRUE(data_->projectionPicker()->actions()[0]->isChecked());
    EXPECT_TRUE(data_->colorSchemePicker()->actions()[0]->isChecked());
    EXPECT_TRUE(data_->orientationPicker()->actions()[0]->isChecked());
    EXPECT_FALSE(view_->showColorBarAction()->isChecked());
    EXPECT_TRUE(view_->appearanceItem(data::Appearance::system)->isChecked());
    EXPECT_EQ(store().stringForKey("projection"), "hammer");
    EXPECT_EQ(store().stringForKey("colorScheme"), "Hot ");
    EXPECT_EQ(store().objectForKey("orientation"), QVariant(3));
}

TEST_F(MenusTest, ItemsWriteTheirKeyAndEveryMenuFollowsAnyWriter) {
    build();
    // A second window's menus.
    QMainWindow other;
    // The second set of menus has only the store in common with the first, so a check mark that
    // appears in it must have come through the store.
    auto* otherData = new DataMenus(other.menuBar());
    otherData->addBody(other.menuBar());
    auto* otherView = new ViewMenus(&other, other.menuBar());
    otherView->addBody(other.menuBar()->addMenu("View"));

    // Dividers count: Equator 0, North Pole 1, South Pole 2, divider 3, Ecliptic 4, Ecliptic North
    // 5.
    data_->orientationPicker()->actions()[5]->trigger();  // "Ecliptic North"
    EXPECT_EQ(store().stringForKey("orientation"), "Ecliptic North");
    // No event loop turn lies between the trigger and this check, so the other menus have to be
    // updated before the write returns. Posting the update for later would break this.
    EXPECT_TRUE(otherData->orientationPicker()->actions()[5]->isChecked());

    data_->projectionPicker()->actions()[6]->trigger();  // "Plate Carrée"
    EXPECT_EQ(store().stringForKey("projection"), "Plate Carr\xC3\xA9" "e");
    EXPECT_TRUE(otherData->projectionPicker()->actions()[6]->isChecked());

    // A toggle writes the negation of what it shows.
    view_->viewFromInsideAction()->trigger();
    // Nothing was stored and the item showed its default, true, so the first trigger writes an
    // explicit false instead of removing the key.
    EXPECT_EQ(store().objectForKey("viewFromInside"), QVariant(false));
    EXPECT_FALSE(otherView->viewFromInsideAction()->isChecked());
    // The item that was triggered has to end up on the stored value as well. Qt flips a checkable
    // action by itself when it is triggered, so an update from the store must set the state, not
    // flip it again.
    EXPECT_FALSE(view_->viewFromInsideAction()->isChecked());
    view_->lightingEffectsAction()->trigger();
    EXPECT_EQ(store().objectForKey("lighting"), QVariant(true));
    EXPECT_TRUE(otherView->lightingEffectsAction()->isChecked());

    view_->appearanceItem(data::Appearance::light)->trigger();
    EXPECT_EQ(store().stringForKey("appearance"), "Light Mode");
    EXPECT_TRUE(otherView->appearanceItem(data::Appearance::light)->isChecked());

    // A write from anywhere else shows too; an unreadable one shows the default.
    store().setString("dataTransform", "Equalized");
    // None 0, divider 1, Log 2, Arcsinh 3, Arctan 4, Tanh 5, divider 6, Equalized 7.
    EXPECT_TRUE(otherData->transformPicker()->actions()[7]->isChecked());
    // Replaces a readable value with an unreadable one while the menus are up: the check mark must
    // go back to None rather than stay on Equalized.
    store().setString("dataTransform", "equalized");
    EXPECT_TRUE(data_->transformPicker()->actions()[0]->isChecked());

    // Writing "convolution" by hand shows nowhere and writes nothing else.
    store().setString("convolution", "Vector Field");
    // Seven lines, dividers included, as on a fresh account. Only the number is compared here, not
    // the titles.
    EXPECT_EQ(describe(dataMenu_).size(), 7u);
}

TEST_F(MenusTest, RequestsAreRaisedOnlyWithAnActiveWindowAndNeverLowered) {
    build();
    // Clears any active window explicitly, so the first half does not depend on what ran before
    // it.
    QApplication::setActiveWindow(nullptr);
    file_->openAction()->trigger();
    file_->exportAction()->trigger();
    EXPECT_FALSE(open_->value());
    EXPECT_FALSE(save_->value());

    window_->show();
    window_->activateWindow();
    // Activation through the window system may come late or be refused, so the active window is
    // also set directly. The ASSERT after it stops the test if that had no effect, since the
    // remaining checks would then say nothing about the menu items.
    QApplication::setActiveWindow(window_.get());
    ASSERT_EQ(QApplication::activeWindow(), window_.get());
    file_->openAction()->trigger();
    EXPECT_TRUE(open_->value());
    // Each command raises its own flag only: opening must leave the export request down.
    EXPECT_FALSE(save_->value());
    file_->exportAction()->trigger();
    EXPECT_TRUE(save_->value());
    // Triggered again while the request is still up. An item that toggled the flag would lower it
    // here.
    file_->openAction()->trigger();
    EXPECT_TRUE(open_->value());
}

TEST_F(MenusTest, ToolbarAndSidebarCommandsShowAndHideThem) {
    build();
    window_->show();
    QWidget* toolbar = window_->findChild<QToolBar*>("mainToolbar");
    QWidget* sidebar = window_->findChild<QWidget*>("sidebar");
    view_->toolbarAction()->trigger();
    // isHidden() tells whether the widget itself was hidden, while isVisible() would also depend
    // on the window around it.
    EXPECT_TRUE(toolbar->isHidden());
    // The title names what the next trigger will do, so it has to change along with the state.
    EXPECT_EQ(view_->toolbarAction()->text(), "Show Toolbar");
    view_->toolbarAction()->trigger();
    EXPECT_FALSE(toolbar->isHidden());
    view_->sidebarAction()->trigger();
    EXPECT_TRUE(sidebar->isHidden());
    EXPECT_EQ(view_->sidebarAction()->text(), "Show Sidebar");
}

}  // namespace
}  // namespace orbelle::app
