// Windows and the stored settings: what a new window takes over, which windows
// follow a menu change, the orientation presets, the appearance, the request
// flags no window took up, and the clean-up at quit.
#include "tests/app/support/WindowFixture.h"
#include "tests/app/support/SettingsFixture.h"

#include "app/settings/AppStorageObserver.h"
#include "app/application/Appearance.h"
#include "app/window/ContentView.h"
#include "app/files/FileServices.h"
#include "app/application/Menus.h"
#include "app/settings/Observers.h"
#include "app/application/OrbelleApp.h"
#include "render/Colormap.h"
#include "tests/support/FitsFixture.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <memory>
#include <vector>

namespace orbelle::app {
namespace {

using data::Orientation;

// Lets queued work (start-up tasks, published views, coalesced updates) run.
using test::settle;

// activateWindow() only asks the window system for activation, which may be granted late or
// refused, so setActiveWindow() also sets Qt's own idea of the active window. settle() then
// delivers the resulting events before the caller checks isKeyWindow().
void makeKey(QWidget* window) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    settle();
}

// Builds the application on first use and deletes the windows itself, in an order the tests rely
// on. A test stores its settings first and then calls open(), so the new window finds them in
// place.
class WindowSettingsTest : public test::FreshSettings {
protected:
    // The windows go before the application whose group they belong to, and the base class tears
    // down last. A window that a test has already closed is a null QPointer here, and deleting
    // null does nothing.
    void TearDown() override {
        for (const QPointer<ContentView>& window : windows_)
            delete window.data();
        app_.reset();
        // Objects released with deleteLater() wait for a DeferredDelete event, which ordinary
        // event processing may hold back. Sending those events here ends the objects before the
        // settings are torn down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::FreshSettings::TearDown();
    }

    // The application is created by the first call, so a test that never calls this runs without
    // the fixture's own instance.
    OrbelleApp& app() {
        if (!app_)
            app_ = std::make_unique<OrbelleApp>();
        return *app_;
    }
    // A window of the application's window group, shown and settled.
    ContentView* open() {
        // The window is recorded before its start-up work runs, so TearDown() deletes it even if a
        // later assertion ends the test early.
        ContentView* window = app().newWindow();
        windows_.emplace_back(window);
        settle();
        window->flushUpdates();
        return window;
    }
    // The search starts at this window's own menu bar, so triggering an action found here acts as
    // a choice made in that window and not in another one.
    static DataMenus* dataMenus(ContentView* window) { return window->menuBar()->findChild<DataMenus*>(); }
    static ViewMenus* viewMenus(ContentView* window) { return window->menuBar()->findChild<ViewMenus*>(); }
    static FileMenus* fileMenus(ContentView* window) { return window->menuBar()->findChild<FileMenus*>(); }
    // Writes `key` as a menu does and lets the windows catch up.
    void write(const std::string& key, const QVariant& value) {
        // The value is a QVariant, so a test can also store a number or an invalid value where a
        // text is expected.
        store().setObject(key, value);
        flush();
    }
    // The order matters: settle() first lets queued work run, and flushUpdates() then applies the
    // state changes that this work left pending. Only windows recorded in windows_ are flushed,
    // and closed ones are skipped.
    void flush() {
        settle();
        for (const QPointer<ContentView>& window : windows_)
            if (window)
                window->flushUpdates();
    }

    // Null until app() is first called.
    std::unique_ptr<OrbelleApp> app_;
    // In order of opening. A closed window leaves a null entry instead of being removed, so the
    // indices of the other windows stay valid.
    std::vector<QPointer<ContentView>> windows_;
};

// ---- start-up ----------------------------------------------------------------------

TEST_F(WindowSettingsTest, FreshAccountWindowShowsTheBuiltInDefaults) {
    ContentView* window = open();
    const WindowState& s = window->state();
    EXPECT_FALSE(s.colorbar);
    EXPECT_FALSE(s.lighting.enabled);
    EXPECT_EQ(s.projection, data::Projection::mollweide);
    EXPECT_EQ(s.orientation, Orientation::equator);
    EXPECT_EQ(s.latitude, 0);
    EXPECT_EQ(s.longitude, 0);
    EXPECT_EQ(s.azimuth, 0);
    EXPECT_EQ(s.colorscheme, data::ColorScheme::planck);
    // The end colours are compared with the colormap itself and not with literal values, so
    // changing the Planck colours does not break this test.
    EXPECT_EQ(s.mincolor, render::colormap(data::ColorScheme::planck)->firstColor());
    EXPECT_EQ(s.maxcolor, render::colormap(data::ColorScheme::planck)->lastColor());
    EXPECT_EQ(s.transform, data::DataTransform::none);
    EXPECT_EQ(s.toolbar, ShowToolbar::none);
    EXPECT_TRUE(s.spin) << "spin turns on once the stored settings are in";
    ASSERT_TRUE(s.observers);
    std::vector<std::string> keys;
    for (const auto& [key, observer] : s.observers->registered)
        keys.push_back(key);
    // The names are expected in alphabetical order, the order in which the registry is walked. A
    // new observed setting must be added here at its sorted place, and the count of 8 in the
    // observer lifetime test must change with it.
    EXPECT_EQ(keys, (std::vector<std::string>{"colorScheme", "cursor", "dataSource", "dataTransform", "lighting",
                                              "orientation", "projection", "showColorBar"}));
    // Reading wrote nothing.
    for (const char* key : {"projection", "orientation", "colorScheme", "dataTransform", "showColorBar", "lighting"})
        EXPECT_FALSE(store().objectForKey(key).isValid()) << key;
}

TEST_F(WindowSettingsTest, NewWindowTakesOverTheStoredSettings) {
    // All six settings are stored before open() creates the application and the window, so they
    // can only arrive through start-up and not through a change notice.
    store().setString("projection", "Hammer");
    store().setString("orientation", "Ecliptic North");
    store().setString("colorScheme", "Hot");
    store().setString("dataTransform", "Arcsinh");
    store().setBool("showColorBar", true);
    store().setBool("lighting", true);
    const WindowState& s = open()->state();
    EXPECT_EQ(s.projection, data::Projection::hammer);
    EXPECT_EQ(s.orientation, Orientation::eclipticNorth);
    // The angles are compared exactly, so the preset has to supply these very numbers; a value
    // recalculated with rounding would fail.
    EXPECT_EQ(s.latitude, 29.81163604);
    EXPECT_EQ(s.longitude, 96.38395884);
    EXPECT_EQ(s.azimuth, 0.023278);
    EXPECT_EQ(s.colorscheme, data::ColorScheme::hot);
    EXPECT_EQ(s.mincolor, render::colormap(data::ColorScheme::hot)->firstColor());
    EXPECT_EQ(s.maxcolor, render::colormap(data::ColorScheme::hot)->lastColor());
    // Shows that the check of mincolor above means something: if Hot began with the default
    // colour, a window that ignored the stored scheme would pass it too.
    EXPECT_NE(s.mincolor, WindowState{}.mincolor);
    EXPECT_EQ(s.transform, data::DataTransform::asinh);
    EXPECT_TRUE(s.colorbar);
    // Only the on/off flag is stored. The three numbers do not come from the store, and the flag
    // must leave them as they are.
    EXPECT_EQ(s.lighting, (Lighting{true, 45, 45, 30}));
    EXPECT_EQ(s.toolbar, ShowToolbar::none) << "start-up shows no tool row";
}

// A stored title has to match exactly: "hammer" fails on its case and "Hot " on its trailing
// space. A value of the wrong type, such as the number 2 or the text "yes" for a switch, counts as
// no value.
TEST_F(WindowSettingsTest, WrongTextsAndTypesFallBackAndStayStored) {
    store().setString("projection", "hammer");
    store().setObject("orientation", QVariant(2));
    store().setString("colorScheme", "Hot ");
    store().setString("dataTransform", "");
    store().setString("lighting", "yes");
    const WindowState& s = open()->state();
    EXPECT_EQ(s.projection, data::Projection::mollweide);
    EXPECT_EQ(s.orientation, Orientation::equator);
    EXPECT_EQ(s.colorscheme, data::ColorScheme::planck);
    EXPECT_EQ(s.transform, data::DataTransform::none);
    EXPECT_FALSE(s.lighting.enabled);
    // The fallback applies to the window only. Writing the default back would destroy what the
    // user had stored, so the unusable values must still be there unchanged.
    EXPECT_EQ(store().stringForKey("projection"), "hammer");
    EXPECT_EQ(store().objectForKey("orientation"), QVariant(2));
    EXPECT_EQ(store().stringForKey("colorScheme"), "Hot ");
    EXPECT_EQ(store().stringForKey("lighting"), "yes");
}

// This title stands for a viewpoint set by hand and brings no angles of its own, so the window
// becomes free while its angles stay at the built-in 0, 0, 0.
TEST_F(WindowSettingsTest, StoredAsSpecifiedKeepsTheBuiltInViewpoint) {
    store().setString("orientation", "As Specified");
    const WindowState& s = open()->state();
    EXPECT_EQ(s.orientation, Orientation::free);
    EXPECT_EQ(s.latitude, 0);
    EXPECT_EQ(s.longitude, 0);
    EXPECT_EQ(s.azimuth, 0);
}

// The stored preset is taken while spin is still off (the view jumps there);
// a preset chosen later is taken with spin on (the view glides).
TEST_F(WindowSettingsTest, StartUpPresetWithoutGlideLaterPresetsWithGlide) {
    store().setString("orientation", "South Pole");
    // The window is created by hand because open() would already have run the start-up work. The
    // connection below has to exist before settle(), or the update that takes the stored preset
    // would go unrecorded.
    ContentView* window = app().newWindow();
    windows_.emplace_back(window);
    std::vector<std::pair<double, bool>> seen;  // (latitude, spin) at every update
    QObject::connect(window, &ContentView::updated, window,
                     [&] { seen.emplace_back(window->state().latitude, window->state().spin); });
    settle();
    window->flushUpdates();
    makeKey(window);
    ASSERT_TRUE(window->isKeyWindow());

    // Returns the first recorded update at exactly this latitude, or null if there was none. The
    // pointer leads into `seen`, which may move its entries when it grows, so it must not be used
    // after further updates have run.
    auto firstAt = [&](double latitude) -> const std::pair<double, bool>* {
        for (const auto& entry : seen)
            if (entry.first == latitude)
                return &entry;
        return nullptr;
    };
    // Latitude -90 can only come from the stored "South Pole", since the built-in latitude is 0.
    // The first update showing it tells whether spin was already on when the preset was taken.
    const auto* start = firstAt(-90);
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->second) << "the start-up preset must not glide";
    EXPECT_TRUE(window->state().spin);

    dataMenus(window)->orientationPicker()->actions()[1]->trigger();  // "North Pole"
    flush();
    // Looked up anew because flush() has added entries. Latitude 90 first appears with the menu
    // choice, when spin has long been on.
    const auto* later = firstAt(90);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->second) << "a later preset glides";
}

// ---- observers: key window and every window ------------------------------------------

TEST_F(WindowSettingsTest, KeyWindowOnlySettingsChangeTheKeyWindowOnly) {
    ContentView* a = open();
    ContentView* b = open();
    makeKey(b);
    ASSERT_TRUE(b->isKeyWindow());
    ASSERT_FALSE(a->isKeyWindow());
    // A copy and not a reference, since a reference would follow the window and make the
    // comparisons at the end compare the state with itself.
    const WindowState before = a->state();

    // This change goes through window B's menu and the next ones straight into the store. Both
    // ways have to end in the same place, because windows react to the stored value and not to the
    // menu.
    dataMenus(b)->projectionPicker()->actions()[1]->trigger();  // "Hammer"
    flush();
    EXPECT_EQ(b->state().projection, data::Projection::hammer);
    EXPECT_EQ(b->state().toolbar, ShowToolbar::projection);

    write("colorScheme", QString("Cold"));
    EXPECT_EQ(b->state().colorscheme, data::ColorScheme::cold);
    EXPECT_EQ(b->state().toolbar, ShowToolbar::color);
    EXPECT_EQ(b->state().mincolor, render::colormap(data::ColorScheme::cold)->firstColor());
    EXPECT_EQ(b->state().maxcolor, render::colormap(data::ColorScheme::cold)->lastColor());

    write("dataTransform", QString("Arctan"));
    EXPECT_EQ(b->state().transform, data::DataTransform::atan);
    EXPECT_EQ(b->state().toolbar, ShowToolbar::transform);

    write("orientation", QString("North Pole"));
    EXPECT_EQ(b->state().orientation, Orientation::north);
    // Choosing a preset brings up the projection row. The orientation row belongs to "As
    // Specified", as the preset test below shows.
    EXPECT_EQ(b->state().toolbar, ShowToolbar::projection);
    EXPECT_EQ(b->state().latitude, 90);

    write("showColorBar", true);
    EXPECT_TRUE(b->state().colorbar);

    // Window A saw none of it.
    EXPECT_EQ(a->state().projection, before.projection);
    EXPECT_EQ(a->state().colorscheme, before.colorscheme);
    EXPECT_EQ(a->state().mincolor, before.mincolor);
    EXPECT_EQ(a->state().transform, before.transform);
    EXPECT_EQ(a->state().orientation, before.orientation);
    EXPECT_EQ(a->state().latitude, before.latitude);
    EXPECT_EQ(a->state().colorbar, before.colorbar);
    EXPECT_EQ(a->state().toolbar, ShowToolbar::none);
}

TEST_F(WindowSettingsTest, LightingAndCursorReachEveryWindow) {
    ContentView* a = open();
    ContentView* b = open();
    makeKey(b);
    // Triggered in B, yet A has to follow although it is not the key window: unlike the settings
    // in the test above, lighting is shared by the windows.
    viewMenus(b)->lightingEffectsAction()->trigger();
    flush();
    EXPECT_TRUE(a->state().lighting.enabled);
    EXPECT_TRUE(b->state().lighting.enabled);
    EXPECT_EQ(a->state().lighting, (Lighting{true, 45, 45, 30}));

    // The two cursors differ in every number, so the checks below show that turning the setting
    // off clears just the hover flag and neither resets the rest nor copies one window's cursor to
    // the other.
    a->write().cursor = Cursor{true, 10, 20, 7, 1.5};
    b->write().cursor = Cursor{true, 1, 2, 3, 4};
    flush();
    write("cursor", true);  // turning it on changes nothing
    EXPECT_TRUE(a->state().cursor.hover);
    write("cursor", false);
    EXPECT_EQ(a->state().cursor, (Cursor{false, 10, 20, 7, 1.5}));
    EXPECT_EQ(b->state().cursor, (Cursor{false, 1, 2, 3, 4}));
}

TEST_F(WindowSettingsTest, WrongValuesReachingObserversChangeNothing) {
    ContentView* b = open();
    makeKey(b);
    const WindowState before = b->state();
    // Near misses of real titles, values of the wrong type and one invalid value. "true" and
    // "false" as texts must not pass for booleans, nor the number 1 for a switch that is on.
    const std::vector<std::pair<std::string, QVariant>> writes{
        {"projection", QString("hammer")},      {"projection", QVariant(1)},
        {"orientation", QString("north pole")}, {"orientation", QVariant()},
        {"colorScheme", QString("Hot ")},       {"dataTransform", QVariant(true)},
        {"dataSource", QVariant(3)},           {"showColorBar", QString("true")},
        {"lighting", QVariant(1)},              {"cursor", QString("false")},
    };
    // Hover starts on, because a wrongly accepted "false" for the cursor would go unnoticed if it
    // were already off.
    b->write().cursor.hover = true;
    flush();
    for (const auto& [key, value] : writes) {
        SCOPED_TRACE(key + " = " + value.toString().toStdString());
        write(key, value);
        // Each write is compared with the state before the first one, so a value that slips
        // through also fails the rounds after it. The first trace reported names the culprit.
        EXPECT_EQ(b->state().projection, before.projection);
        EXPECT_EQ(b->state().orientation, before.orientation);
        EXPECT_EQ(b->state().colorscheme, before.colorscheme);
        EXPECT_EQ(b->state().transform, before.transform);
        EXPECT_EQ(b->state().toolbar, ShowToolbar::none) << "no tool row changes either";
        EXPECT_FALSE(b->state().colorbar);
        EXPECT_FALSE(b->state().lighting.enabled);
        EXPECT_TRUE(b->state().cursor.hover);
    }
}

TEST_F(WindowSettingsTest, WindowWhoseDialogIsActiveIsNotKey) {
    ContentView* b = open();
    // The dialog is a child of the window but lives on the stack. It is destroyed at the end of
    // the test, before TearDown() deletes the window, which would otherwise delete its child as
    // well.
    QDialog sheet(b);
    sheet.show();
    makeKey(&sheet);
    ASSERT_FALSE(b->isKeyWindow());
    // The store takes both values, but no window is key at this moment, so none applies them. They
    // are not caught up on later; only a newly opened window reads them.
    write("projection", QString("Werner"));
    write("showColorBar", true);
    EXPECT_EQ(b->state().projection, data::Projection::mollweide);
    EXPECT_FALSE(b->state().colorbar);
    EXPECT_EQ(b->state().toolbar, ShowToolbar::none);
    // Still stored for the windows opened later.
    EXPECT_EQ(open()->state().projection, data::Projection::werner);
}

// Two files with I and Q columns each, loaded in order.
std::vector<data::MapData> twoFiles() {
    std::vector<data::MapData> maps;
    const char* columns[][2] = {{"file1.fits", "TEMPERATURE"}, {"file1.fits", "Q_POLARISATION"},
                                {"file2.fits", "I_STOKES"},    {"file2.fits", "Q_STOKES"},
                                {"file2.fits", "HITS"}};
    // Runs on from 0 to 4 across both files, so each map gets its own values.
    std::int64_t channel = 0;
    for (const auto& [file, column] : columns) {
        auto values = std::make_unique<float[]>(12);
        for (int i = 0; i < 12; ++i)
            values[i] = float(i + channel);
        // The last two arguments are the smallest and largest value. For the fourth map, channel
        // is 3, the values run from 3 to 14, and channel + 11 gives 14.
        auto map = std::make_shared<data::CpuMap>(1, std::move(values), double(channel), double(channel + 11));
        // The counter moves on only here, after the values and their range have used it. Its
        // remainder gives 0, 1, 2, 0, 1 over the five maps and does not start again with the
        // second file.
        maps.push_back({map->id(), file, "", column, "K", channel++ % 3, map});
    }
    return maps;
}

TEST_F(WindowSettingsTest, DataSourceSelectsTheFirstMatchingMapInLoadOrder) {
    ContentView* b = open();
    makeKey(b);
    const std::vector<data::MapData> maps = twoFiles();
    test::putMaps(*b, maps, 3);  // the second file's Q map selected
    flush();

    write("dataSource", QString("Temperature I"));
    EXPECT_EQ(b->state().selected, maps[0].id);
    write("dataSource", QString("Polarization Q"));
    EXPECT_EQ(b->state().selected, maps[1].id);
    write("dataSource", QString("Vector Field X"));  // no such map: the selection stays
    EXPECT_EQ(b->state().selected, maps[1].id);
    EXPECT_EQ(b->state().toolbar, ShowToolbar::none) << "no tool row for the data source";
}

// ---- orientation presets ---------------------------------------------------------------

TEST_F(WindowSettingsTest, PresetsMoveTheViewpointAndAsSpecifiedKeepsIt) {
    ContentView* b = open();
    makeKey(b);
    struct Case {
        const char* title;
        double latitude, longitude, azimuth;
        ShowToolbar toolbar;
    };
    // The order of the cases matters. "As Specified" comes right after "Ecliptic" and has to keep
    // its angles, and "Equator" comes last so that its zeros are a real move away from -90 and not
    // the starting state.
    const Case cases[] = {
        {"North Pole", 90, 0, 0, ShowToolbar::projection},
        {"Ecliptic", -60.18845577, 96.33723581, 0.040679, ShowToolbar::projection},
        {"As Specified", -60.18845577, 96.33723581, 0.040679, ShowToolbar::orientation},
        {"Ecliptic South", -29.81126914, -83.615941, 179.97714, ShowToolbar::projection},
        {"South Pole", -90, 0, 0, ShowToolbar::projection},
        {"Equator", 0, 0, 0, ShowToolbar::projection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        write("orientation", QString(c.title));
        EXPECT_EQ(b->state().orientation, data::fromTitle<Orientation>(c.title));
        EXPECT_EQ(b->state().latitude, c.latitude);
        EXPECT_EQ(b->state().longitude, c.longitude);
        EXPECT_EQ(b->state().azimuth, c.azimuth);
        EXPECT_EQ(b->state().toolbar, c.toolbar);
    }
}

TEST_F(WindowSettingsTest, EditingTheViewpointInTheOrientationRowMakesItFree) {
    ContentView* b = open();
    // This test writes the window's state directly and not the store, so the window need not be
    // key.
    b->write().orientation = Orientation::north;
    b->flushUpdates();
    ASSERT_EQ(b->state().latitude, 90);

    // With the projection row shown a change of the angles keeps the preset.
    b->write().toolbar = ShowToolbar::projection;
    // Flushed separately so that the row is already in place when the angle changes. What an edit
    // means depends on the row shown at that time.
    b->flushUpdates();
    b->write().azimuth = 15;
    b->flushUpdates();
    EXPECT_EQ(b->state().orientation, Orientation::north);

    b->write().toolbar = ShowToolbar::orientation;
    b->flushUpdates();
    EXPECT_EQ(b->state().orientation, Orientation::north) << "showing the row is no edit";
    // The same kind of edit as the azimuth above, but now in the orientation row, so the preset is
    // given up. The other angles stay, which leaves 90, 30, 15: the preset's latitude with both
    // edits.
    b->write().longitude = 30;
    b->flushUpdates();
    EXPECT_EQ(b->state().orientation, Orientation::free);
    EXPECT_EQ(b->state().latitude, 90);
    EXPECT_EQ(b->state().longitude, 30);
    EXPECT_EQ(b->state().azimuth, 15);

    // Choosing the preset again moves the viewpoint back.
    b->write().toolbar = ShowToolbar::projection;
    // The orientation was free, so this counts as a change although the latitude is already 90.
    // Longitude 30 and azimuth 15 both go back to the preset's 0.
    b->write().orientation = Orientation::north;
    b->flushUpdates();
    EXPECT_EQ(b->state().longitude, 0);
    EXPECT_EQ(b->state().azimuth, 0);
}

// ---- observer lifetime ----------------------------------------------------------------

TEST_F(WindowSettingsTest, ObserversAreReleasedWithTheirWindowOrARegistryThatReplacesThem) {
    ContentView* a = open();
    ContentView* b = open();
    // Weak pointers, so the test itself does not keep the observers alive.
    std::weak_ptr<Observers> first = b->state().observers;
    std::weak_ptr<AppStorageObserver> lighting = b->state().observers->registered.at("lighting");
    // Registering again puts a new registry in the window's state. The old one and its observers
    // must end at once, which also shows that nothing else, such as the store, shares ownership of
    // them.
    b->registerObservers();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(lighting.expired());
    ASSERT_TRUE(b->state().observers);
    EXPECT_EQ(b->state().observers->registered.size(), 8u);

    std::weak_ptr<Observers> second = b->state().observers;
    b->close();  // closed windows are deleted
    // close() only schedules the deletion, so the window still exists until this event is
    // delivered. B was opened second and is therefore windows_[1].
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windows_[1].isNull());
    EXPECT_TRUE(second.expired());

    // The store calls no observer of the closed window.
    write("lighting", true);
    // These two settings reach windows that are not key, so an observer left over from B would be
    // called here and would touch a deleted window.
    write("cursor", false);
    EXPECT_TRUE(a->state().lighting.enabled);
    // The application has to drop the closed window from its own list too.
    EXPECT_EQ(app().windows(), std::vector<ContentView*>{a});
}

// ---- appearance ------------------------------------------------------------------------

QColor windowColor() { return QApplication::palette().color(QPalette::Window); }

TEST_F(WindowSettingsTest, AppearanceFollowsTheStoredSettingAtLaunchAndLater) {
    const QColor system = systemPalette().color(QPalette::Window);
    const QColor dark = darkPalette().color(QPalette::Window);
    const QColor light = lightPalette().color(QPalette::Window);
    ASSERT_NE(dark, light);

    struct Case {
        const char* stored;
        QColor expected;
    };
    const Case atLaunch[] = {{nullptr, system}, {"Dark Mode", dark}, {"dark mode", system}, {"Light Mode", light}};
    for (const Case& c : atLaunch) {
        SCOPED_TRACE(c.stored ? c.stored : "(nothing)");
        // The palette belongs to the whole process, so without this reset a case would start with
        // the colours of the one before. After "Dark Mode", the unusable "dark mode" would seem to
        // be dark.
        setApplicationAppearance(data::Appearance::system);
        if (c.stored)
            store().setString("appearance", c.stored);
        else
            store().removeObject("appearance");
        // A separate application for each case, because the stored appearance is read at launch.
        // The fixture's own application is not created until open() below.
        OrbelleApp application;
        application.delegate().applicationWillFinishLaunching();
        EXPECT_EQ(windowColor(), c.expected);
    }

    store().removeObject("appearance");
    setApplicationAppearance(data::Appearance::system);
    ContentView* a = open();
    ContentView* b = open();
    makeKey(b);
    viewMenus(b)->appearanceItem(data::Appearance::dark)->trigger();
    // The application's palette changes during the trigger itself. The windows are checked only
    // after settle(), when the change has been passed on to them.
    EXPECT_EQ(windowColor(), dark);
    settle();
    EXPECT_EQ(a->palette().color(QPalette::Window), dark) << "every window at once";
    EXPECT_EQ(b->palette().color(QPalette::Window), dark);

    store().setString("appearance", "Light");  // no such title: unchanged
    EXPECT_EQ(windowColor(), dark);
    // Removing the value does not lead back to the system appearance while the application runs;
    // at launch a missing value does mean the system's. Only choosing the system item, as below,
    // switches back.
    store().removeObject("appearance");  // no new value: unchanged
    EXPECT_EQ(windowColor(), dark);
    store().setObject("appearance", QVariant(1));
    EXPECT_EQ(windowColor(), dark);
    viewMenus(a)->appearanceItem(data::Appearance::system)->trigger();
    EXPECT_EQ(windowColor(), system);
    // Puts the process-wide palette back for the tests that follow.
    setApplicationAppearance(data::Appearance::system);
}

// ---- launch --------------------------------------------------------------------------

TEST_F(WindowSettingsTest, LaunchOpensTheNamedFilesInTheFirstWindowAsIfDropped) {
    store().setString("dataSource", "Polarization Q");
    store().setString("appearance", "Dark Mode");
    testsupport::TempDir dir;
    testsupport::FitsFixture fixture;
    fixture.columns = {{"TEMPERATURE", "K", "E", {}, std::vector<float>(12, 1.0f)},
                       {"Q_POLARISATION", "K", "E", {}, std::vector<float>(12, 2.0f)}};
    const auto fits = fixture.write(dir.path() / "sky.fits");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // launch() looks at the file.
    std::ofstream(dir.path() / "notes.txt") << "not a map";

    app().launch({QString::fromStdString(fits.string()), QString::fromStdString((dir.path() / "notes.txt").string())});
    EXPECT_EQ(windowColor(), darkPalette().color(QPalette::Window)) << "appearance applied at launch";
    ASSERT_EQ(app().windows().size(), 1u);
    ContentView* window = app().windows().front();
    // launch() opened this window and not open(), so it has to be recorded here for flush() and
    // TearDown() to cover it.
    windows_.emplace_back(window);
    QElapsedTimer waited;
    waited.start();
    // The maps arrive some time after launch() returns, so this runs queued work until both are
    // there. After 20 seconds it gives up, and the assertion below reports how many were loaded.
    while (window->state().loaded.size() < 2 && waited.elapsed() < 20000) {
        settle();
        window->flushUpdates();
    }
    ASSERT_EQ(window->state().loaded.size(), 2u);
    EXPECT_EQ(window->state().file.size(), 1u) << "only the FITS file is opened";
    // The fixture's columns are loaded in order, so loaded[1] is the Q map that the stored
    // "Polarization Q" asks for.
    EXPECT_EQ(window->state().selected, window->state().loaded[1].id) << "the stored data source";
    setApplicationAppearance(data::Appearance::system);
}

TEST_F(WindowSettingsTest, WindowsShowTheApplicationIconAtEverySize) {
    ContentView* window = open();
    const QIcon icon = window->windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 32, 64, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(sizes.contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        // QIcon may return a smaller pixmap than requested but does not enlarge one, so this shows
        // that the icon really has an image of this size. It also keeps the pixel positions below
        // inside the image.
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "a transparent corner";
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << "an opaque middle";
    }
}

// ---- shortcuts -----------------------------------------------------------------------

using Shortcuts = std::map<std::string, std::vector<std::string>>;

// Every item of a window's menu bar that has a shortcut, as "Menu > Item" and the
// shortcut's portable text, submenus included.
void collectShortcuts(const QMenu* menu, const QString& path, Shortcuts& found) {
    // Walks the menus depth first and lengthens the path at each submenu, as in "Menu > Submenu >
    // Item". Item texts are used exactly as they stand, so the README has to spell them the same
    // way.
    for (const QAction* action : menu->actions()) {
        const QString name = path + " > " + action->text();
        if (action->menu())
            collectShortcuts(action->menu(), name, found);
        else if (!action->shortcut().isEmpty())
            found[action->shortcut().toString(QKeySequence::PortableText).toStdString()].push_back(name.toStdString());
    }
}

// The rows "| shortcut | Menu > Item |" of the README's "Shortcuts" section.
Shortcuts readmeShortcuts() {
    // If the README cannot be opened, the loop does not run and the result is empty. The
    // comparison in the test then fails, because the menus do have shortcuts.
    std::ifstream readme(ORBELLE_SOURCE_DIR "/README.md");
    Shortcuts rows;
    std::string line;
    bool inSection = false;
    while (std::getline(readme, line)) {
        // Each second-level heading switches the section on or off. A "### " heading does not
        // start with "## ", so it leaves the section as it is.
        if (line.rfind("## ", 0) == 0)
            inSection = line == "## Shortcuts";
        // A row with two columns splits into four cells, because the outer bars leave an empty one
        // at each end: "| a | b |" gives "", " a ", " b ", "". The table's heading and divider
        // rows drop out because they do not start with "Ctrl".
        const QStringList cells = QString::fromStdString(line).split('|');
        if (!inSection || cells.size() != 4 || !cells[1].trimmed().startsWith("Ctrl"))
            continue;
        rows[cells[1].trimmed().toStdString()].push_back(cells[2].trimmed().toStdString());
    }
    return rows;
}

TEST_F(WindowSettingsTest, ShortcutsAreDistinctFreeOfTheDesktopsKeysAndListedInTheReadme) {
    ContentView* window = open();
    Shortcuts found;
    for (const QAction* action : window->menuBar()->actions())
        if (action->menu())
            collectShortcuts(action->menu(), action->text(), found);
    ASSERT_FALSE(found.empty());

    // Keys that GNOME, KDE, Xfce or Cinnamon take before an application sees them.
    std::set<std::string> taken = {"Ctrl+Alt+T", "Ctrl+Alt+L", "Ctrl+Alt+D", "Ctrl+Alt+Del", "Ctrl+Alt+Backspace",
                                   "Ctrl+Alt+Tab", "Ctrl+Alt+Esc", "Ctrl+Alt+Left", "Ctrl+Alt+Right",
                                   "Ctrl+Alt+Up", "Ctrl+Alt+Down"};
    // Adds Ctrl+Alt+F1 to Ctrl+Alt+F12, which Linux desktops use to switch between virtual
    // consoles.
    for (int f = 1; f <= 12; ++f)
        taken.insert("Ctrl+Alt+F" + std::to_string(f));
    for (const auto& [shortcut, items] : found) {
        SCOPED_TRACE(shortcut);
        EXPECT_FALSE(taken.count(shortcut)) << items.front();
        // Items that share a shortcut are collected under the same key, so a second entry here
        // means a clash within the menu bar.
        EXPECT_EQ(items.size(), 1u) << "one item per shortcut";
    }
    // Compares both ways: a shortcut missing from the README, a row for one that no longer exists
    // and a differently spelt item all fail.
    EXPECT_EQ(readmeShortcuts(), found);
}

// ---- requests no window took up, quitting ------------------------------------------------

TEST_F(WindowSettingsTest, RequestNoWindowTookUpIsCleared) {
    ContentView* a = open();
    QWidget other;  // a window without a map view is active
    other.show();
    makeKey(&other);
    ASSERT_FALSE(a->isKeyWindow());
    for (QAction* action : {fileMenus(a)->openAction(), fileMenus(a)->exportAction()}) {
        SCOPED_TRACE(action->text().toStdString());
        action->trigger();
        // Read before settle(), because the flag is cleared by queued work. One check serves both
        // rounds: opening raises the first flag and exporting the second.
        const bool raised = app().askToOpen()->value() || app().askToSave()->value();
        EXPECT_TRUE(raised);
        settle();
        EXPECT_FALSE(app().askToOpen()->value());
        EXPECT_FALSE(app().askToSave()->value());
    }
}

TEST_F(WindowSettingsTest, QuitRemovesTemporaryFilesEvenWhenOneIsGone) {
    std::vector<std::filesystem::path> files;
    for (const char* name : {"map", "colorbar"}) {
        const auto url = temporaryURL(name, FileType::png);
        ASSERT_TRUE(url);
        std::ofstream(*url) << "png";
        temporaryFiles().push_back(*url);
        files.push_back(*url);
    }
    // Only the file goes and its folder stays behind. The clean-up must therefore get past the
    // missing file, still remove that folder, and go on to the second entry.
    std::filesystem::remove(files[0]);  // the user deleted one already
    app().delegate().applicationWillTerminate();
    for (const auto& file : files) {
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
        // Each temporary file's folder has to go as well, or every run would leave empty folders
        // behind.
        EXPECT_FALSE(std::filesystem::exists(file.parent_path())) << file.parent_path();
    }
}

}  // namespace
}  // namespace orbelle::app
