// The tool rows and the range row in a window: their items and controls, what their
// edits write to the window state, which of those writes re-run the pipeline, the
// colour row's scheme handlers, the transform row's available controls, the range
// row's presets under finite, constant, NaN and infinite statistics, and sliders
// given ranges they cannot offer.
#include "tests/app/support/WindowFixture.h"
#include "tests/app/support/SettingsFixture.h"
#include "tests/support/EventLoop.h"

#include "app/window/Animation.h"
#include "app/application/Appearance.h"
#include "app/controls/ColorWell.h"
#include "app/window/ContentView.h"
#include "app/controls/DoubleSlider.h"
#include "app/controls/NumberField.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QToolBar>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

namespace orbelle::app {
namespace {

using data::BoundsModifier;
using data::DataTransform;

// Drives the rows of a real window from both sides and checks that controls and window state
// agree. A typical step writes through view->write() or acts on a control, calls flush(), and then
// compares state() with what the controls show. The window state is the only link between the
// rows, so an edit made in one row can be seen in another after a flush. The fixtures build on
// each other: lookups inside a row first, then the controls of the transform and range rows, then
// edits that are still open when their row hides. Tests that need the keyboard focus skip where
// the platform gives none.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using test::rampMap;
using test::settle;

// Lists the entries in order, with "---" for those without item data. Separators are recognised by
// that missing data and not by their text, so a real choice has to carry data to appear by name.
QStringList items(const QComboBox* picker) {
    QStringList out;
    for (int i = 0; i < picker->count(); ++i)
        out << (picker->itemData(i).isValid() ? picker->itemText(i) : QStringLiteral("---"));
    return out;
}

// Selects by visible text. Picking the current entry again emits no index change, which some tests
// use on purpose. An unknown text fails here instead of clearing the picker with index -1, but the
// assertion leaves only this helper and not the calling test.
void pick(QComboBox* picker, const QString& text) {
    const int index = picker->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    picker->setCurrentIndex(index);
}

// Types `text` into the field and presses Return.
void enter(NumberField* field, const QString& text) {
    field->setText(text);
    // setText resets the modified flag of a line edit, so it is set by hand to make the text count
    // as typed.
    field->setModified(true);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent straight to the field, so it needs no focus; a disabled field still drops the key
    // press.
    QApplication::sendEvent(field, &key);
}

// Sends one mouse event to the middle of the widget. A release names the left button as its cause
// but reports no button as still held, as a real one does.
void press(QWidget* widget, QEvent::Type type) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Searches inside one named row, because the orientation and lighting rows both have a "Lat:"
// slider and a "Longitude" field. A lookup over the whole window could return the control of the
// other row.
class ToolRowsTest : public test::OneWindow {
protected:
    // Switches the row through the state and not through a toolbar button, and flushes, so the row
    // is ready for use on return.
    void show(ShowToolbar row) {
        view->write().toolbar = row;
        flush();
    }
    // findChild ignores visibility, so hidden rows are found as well; an unknown name gives null.
    QWidget* place(const char* name) const { return view->findChild<QWidget*>(name); }
    template <typename T>
    T* in(const char* row, const char* name) const {
        // The row itself must exist, as it is used unchecked; only a missing control comes back as
        // null for the caller to assert on.
        return place(row)->findChild<T*>(name);
    }
    // Matches the placeholder, which stays the same whatever number the field holds. Returns null
    // if no field has it.
    NumberField* field(const char* row, const char* placeholder) const {
        for (NumberField* f : place(row)->findChildren<NumberField*>())
            if (f->placeholderText() == placeholder)
                return f;
        return nullptr;
    }
    // Matches the accessible name with its colon: the slider "Lat:" belongs to the field
    // "Latitude".
    DoubleSlider* slider(const char* row, const char* label) const {
        for (DoubleSlider* s : place(row)->findChildren<DoubleSlider*>())
            if (s->accessibleName() == label)
                return s;
        return nullptr;
    }
    // Gives the window the keyboard focus; false where the platform gives none.
    bool focusable() {
        view->activateWindow();
        QApplication::setActiveWindow(view);
        // Activation arrives as events, so they must run before the active window is read.
        settle();
        return QApplication::activeWindow() == view;
    }
};

TEST_F(ToolRowsTest, ProjectionRowPicksProjectionViewpointAndSpin) {
    show(ShowToolbar::projection);
    auto* projection = in<QComboBox>("projectionRow", "projectionPicker");
    auto* viewpoint = in<QComboBox>("projectionRow", "viewpointPicker");
    auto* spin = in<QCheckBox>("projectionRow", "spinToggle");
    ASSERT_TRUE(projection && viewpoint && spin);
    EXPECT_EQ(items(projection), QStringList({"Mollweide", "Hammer", "Lambert", "Isometric", "Gnomonic", "Mercator",
                                              "Plate Carrée", "Werner"}));
    const QStringList viewpoints = items(viewpoint);
    // The count includes the separators at 3 and 7, which take up indexes like any other entry.
    ASSERT_EQ(viewpoints.size(), 9);
    EXPECT_EQ(viewpoints[3], "---");
    EXPECT_EQ(viewpoints[7], "---");
    EXPECT_EQ(viewpoints[8], "As Specified");
    EXPECT_EQ(spin->text(), " Spin to viewpoint");

    pick(projection, "Hammer");
    flush();
    EXPECT_EQ(state().projection, data::Projection::hammer);

    // A preset sets the viewpoint; "As Specified" keeps the angles it finds.
    pick(viewpoint, QString::fromUtf8(data::title(data::Orientation::north).data()));
    flush();
    EXPECT_EQ(state().orientation, data::Orientation::north);
    EXPECT_EQ(state().latitude, 90);
    // With 12 in place, As Specified may change the orientation alone: latitude must stay 90 and
    // longitude 12.
    view->write().longitude = 12;
    flush();
    pick(viewpoint, "As Specified");
    flush();
    EXPECT_EQ(state().orientation, data::Orientation::free);
    EXPECT_EQ(state().latitude, 90);
    EXPECT_EQ(state().longitude, 12);

    // Compared with the value before the click, so the test does not rest on the default.
    const bool was = state().spin;
    spin->click();
    flush();
    EXPECT_EQ(state().spin, !was);

    // The row follows writes from elsewhere without writing back.
    int updates = 0;
    QObject::connect(view, &ContentView::updated, [&] { ++updates; });
    view->write().projection = data::Projection::werner;
    flush();
    EXPECT_EQ(projection->currentText(), "Werner");
    // One write gives one update. A picker that answered its own refresh with a write would add a
    // second.
    EXPECT_EQ(updates, 1);
    pick(projection, "Werner");  // the same choice again: nothing to do
    flush();
    EXPECT_EQ(updates, 1);
}

// The slider's range limits only the slider: 120 typed as latitude is stored as 120 while the
// slider stops at its end for 90. An angle set by hand also no longer matches a preset, so the
// orientation becomes free.
TEST_F(ToolRowsTest, OrientationRowStoresTypedAnglesUnclampedAndFreesThePreset) {
    show(ShowToolbar::orientation);
    view->write().orientation = data::Orientation::equator;
    flush();
    NumberField* lat = field("orientationRow", "Latitude");
    DoubleSlider* latSlider = slider("orientationRow", "Lat:");
    ASSERT_TRUE(lat && latSlider && field("orientationRow", "Longitude") && field("orientationRow", "Azimuth"));
    EXPECT_EQ(latSlider->lower(), -90);
    EXPECT_EQ(latSlider->upper(), 90);
    EXPECT_EQ(slider("orientationRow", "Az:")->lower(), -180);
    EXPECT_EQ(latSlider->parentWidget()->width(), 160);
    EXPECT_EQ(lat->width(), 55);

    enter(lat, "120");
    flush();
    EXPECT_EQ(state().latitude, 120);
    EXPECT_EQ(latSlider->value(), latSlider->maximum());
    EXPECT_EQ(lat->text(), "120.00");
    EXPECT_EQ(state().orientation, data::Orientation::free);
    // The viewpoint picker sits in another row, so that row is shown to see that the freed preset
    // has reached it.
    show(ShowToolbar::projection);
    EXPECT_EQ(in<QComboBox>("projectionRow", "viewpointPicker")->currentText(), "As Specified");
    show(ShowToolbar::orientation);

    // Refused text leaves the angle and shows it again.
    enter(lat, "north");
    flush();
    // Text that is no number writes nothing, and the field returns to the stored 120, not to the
    // slider's limit of 90.
    EXPECT_EQ(state().latitude, 120);
    EXPECT_EQ(lat->text(), "120.00");

    // The slider writes the value at its position, an end exactly.
    latSlider->setValue(latSlider->minimum());
    flush();
    EXPECT_EQ(state().latitude, -90);
    slider("orientationRow", "Lon:")->setValue(DoubleSlider::steps / 4);
    flush();
    // A quarter of the way along -180 ... 180 is -180 + 360 / 4 = -90. This value is computed from
    // a position, so it is compared with a tolerance, unlike the exact end above.
    EXPECT_DOUBLE_EQ(state().longitude, -90);
}

// The field is Longitude and the slider is Lat, so the 33 can only arrive through the field's own
// commit and not through the slider's value.
TEST_F(ToolRowsTest, PressingASliderTakesTheFocusFromTheRowsFields) {
    const std::pair<ShowToolbar, const char*> rows[] = {
        {ShowToolbar::orientation, "orientationRow"}, {ShowToolbar::lighting, "lightingRow"}};
    for (const auto& [row, name] : rows) {
        SCOPED_TRACE(name);
        show(row);
        if (!focusable())
            GTEST_SKIP() << "the platform gives no keyboard focus";
        NumberField* f = field(name, "Longitude");
        f->setFocus();
        settle();
        // Without the focus there would be nothing to lose, and the checks below would prove
        // nothing.
        ASSERT_TRUE(f->hasFocus());
        // Half-typed text is committed as the field loses the focus.
        f->setText("33");
        f->setModified(true);
        press(slider(name, "Lat:"), QEvent::MouseButtonPress);
        // The focus has to go on the press already, before the button is released.
        EXPECT_FALSE(f->hasFocus());
        press(slider(name, "Lat:"), QEvent::MouseButtonRelease);
        flush();
        // The same labels write to different places: the orientation row to the viewpoint, the
        // lighting row to the direction of the light.
        EXPECT_EQ(row == ShowToolbar::orientation ? state().longitude : state().lighting.lon, 33);
    }
}

TEST_F(ToolRowsTest, LightingRowWritesDirectionAndAmountOnly) {
    show(ShowToolbar::lighting);
    EXPECT_EQ(field("lightingRow", "Latitude")->text(), "45.00");
    EXPECT_EQ(slider("lightingRow", "%:")->upper(), 100);
    // Above the slider's 100, yet stored as typed; only the slider stops at its end.
    enter(field("lightingRow", "Amount"), "150");
    flush();
    EXPECT_EQ(state().lighting.amt, 150);
    EXPECT_EQ(slider("lightingRow", "%:")->value(), slider("lightingRow", "%:")->maximum());
    // Position 0 is the lower end of the slider, here -90.
    slider("lightingRow", "Lat:")->setValue(0);
    flush();
    EXPECT_EQ(state().lighting.lat, -90);
    // Editing the direction and the amount must not switch the lighting on.
    EXPECT_FALSE(state().lighting.enabled);
}

TEST_F(ToolRowsTest, ColorRowSchemeBringsItsEndColoursWhileShown) {
    show(ShowToolbar::color);
    auto* scheme = in<QComboBox>("colorRow", "schemePicker");
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(items(scheme).size(), 8);
    // This nan is a colour and hides the file's number of the same name within this test.
    const QColor nan = state().nancolor, bg = state().bgcolor;

    // The ends of the tables, as listed with them: hot rows 0 and 99, (0, 0, 0) and
    // (255, 255, 255); Planck node rows 0 and 255, (0, 0, 255) and (100, 0, 0).
    const QColor hotFirst(0, 0, 0), hotLast(255, 255, 255);
    const QColor planckFirst(0, 0, 255), planckLast(100, 0, 0);

    pick(scheme, "Hot");
    flush();
    EXPECT_EQ(state().colorscheme, data::ColorScheme::hot);
    EXPECT_EQ(state().mincolor, hotFirst);
    EXPECT_EQ(state().maxcolor, hotLast);
    EXPECT_EQ(in<ColorWell>("colorRow", "minWell")->color(), hotFirst);
    // A scheme brings only the two end colours; those for NaN and for the background are not part
    // of it.
    EXPECT_EQ(state().nancolor, nan);
    EXPECT_EQ(state().bgcolor, bg);

    // A chosen colour (with its opacity) stays until the next change of scheme.
    const QColor chosen(10, 200, 30, 128);
    // The alpha of 128 makes the comparison below fail if the opacity is lost on the way.
    in<ColorWell>("colorRow", "minWell")->choose(chosen);
    in<ColorWell>("colorRow", "backgroundWell")->choose(chosen);
    flush();
    EXPECT_EQ(state().mincolor, chosen);
    EXPECT_EQ(state().bgcolor, chosen);
    pick(scheme, "Hot");  // already selected: nothing changes
    flush();
    EXPECT_EQ(state().mincolor, chosen);

    // Another writer of the scheme: the row resets the ends too, but only while shown.
    view->write().colorscheme = data::ColorScheme::planck;
    flush();
    EXPECT_EQ(state().mincolor, planckFirst);
    EXPECT_EQ(state().maxcolor, planckLast);
    EXPECT_EQ(in<ColorWell>("colorRow", "maxWell")->color(), planckLast);
    show(ShowToolbar::none);
    // Both writes are made while the row is hidden and go through the same flush, so a reset by
    // the row would overwrite the chosen minimum.
    view->write().mincolor = chosen;
    view->write().colorscheme = data::ColorScheme::grey;
    flush();
    EXPECT_EQ(state().mincolor, chosen);
    // Still the Planck end although the scheme is now grey: the shown row resets the ends, not the
    // write of the scheme itself.
    EXPECT_EQ(state().maxcolor, planckLast);
}

// Shows the transform row before each test and keeps pointers to its controls. No map is loaded
// until a test calls select, which one test relies on to see the row without data.
class TransformRowTest : public ToolRowsTest {
protected:
    void SetUp() override {
        // The base comes first, since show and the lookups work on the window it sets up.
        ToolRowsTest::SetUp();
        show(ShowToolbar::transform);
        picker = in<QComboBox>("transformRow", "transformPicker");
        mu = field("transformRow", "μ");
        sigma = field("transformRow", "σ");
        muSlider = slider("transformRow", "μ:");
        // This slider runs over log σ while the field takes σ itself, so the field also accepts
        // values without a logarithm, such as -1.
        sigmaSlider = slider("transformRow", "log σ:");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use these
        // pointers unchecked.
        ASSERT_TRUE(picker && mu && sigma && muSlider && sigmaSlider);
    }
    // Makes this the window's one map and flushes, so the μ slider already spans its data on
    // return.
    void select(const data::CpuMapRef& map) {
        test::putMaps(*view, {test::mapEntry(map, "I_STOKES")});
        flush();
    }
    QComboBox* picker = nullptr;
    NumberField *mu = nullptr, *sigma = nullptr;
    DoubleSlider *muSlider = nullptr, *sigmaSlider = nullptr;
};

TEST_F(TransformRowTest, ItemsAndAvailableControlsFollowTheTransform) {
    EXPECT_EQ(items(picker), QStringList({"None", "---", "ln[x-μ]", "asinh[(x-μ)/σ]", "atan[(x-μ)/σ]",
                                          "tanh[(x-μ)/σ]", "---", "Equalized", "Normalized"}));
    // The two flags say whether the transform takes that parameter; the table has one case for
    // each transform the picker offers.
    struct Case {
        DataTransform transform;
        bool mu, sigma;
    };
    const Case cases[] = {
        {DataTransform::none, false, false},     {DataTransform::log, true, false},
        {DataTransform::asinh, true, true},      {DataTransform::atan, true, true},
        {DataTransform::tanh, true, true},       {DataTransform::equalize, false, false},
        {DataTransform::normalize, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.transform));
        view->write().transform = c.transform;
        flush();
        EXPECT_EQ(picker->currentText().toStdString(), data::formula(c.transform));
        EXPECT_EQ(mu->isEnabled(), c.mu);
        // The μ slider needs a transform that takes μ and also a range from the data. The σ slider
        // depends on the transform alone: it is enabled here although no map is loaded.
        EXPECT_EQ(muSlider->isEnabled(), c.mu && muSlider->offersRange());
        EXPECT_EQ(sigma->isEnabled(), c.sigma);
        EXPECT_EQ(sigmaSlider->isEnabled(), c.sigma);
    }
    // Before any map: μ over 0 ... 0, a single position.
    EXPECT_EQ(muSlider->maximum(), 0);
    EXPECT_EQ(mu->width(), 95);
}

// Sets the application's primary and secondary text colours for one test, then
// puts the previous palette back; as the user's change of appearance would, it
// reaches windows that are already open.
class TextColours {
public:
    TextColours(const QColor& primary, const QColor& secondary) { set(primary, secondary); }
    // Runs on an early return from a failed assertion as well, so the colours do not leak into
    // later tests.
    ~TextColours() { QApplication::setPalette(before_); }
    void set(const QColor& primary, const QColor& secondary) {
        // Starts from the saved palette each time, so a second call replaces the first pair of
        // colours and does not build on it.
        QPalette p = before_;
        p.setColor(QPalette::Text, primary);
        p.setColor(QPalette::PlaceholderText, secondary);
        QApplication::setPalette(p);
        // Open widgets learn of a new palette through events, so these run before the caller looks
        // at colours.
        settle();
    }

private:
    // Members are initialised before the constructor's body, so this is read before set installs
    // the first change.
    const QPalette before_ = QApplication::palette();
};

TEST_F(TransformRowTest, RankedItemsAreDimmedUntilTheRankedMapExists) {
    const QColor primary(20, 200, 20), secondary(200, 20, 200);
    TextColours colours(primary, secondary);
    const data::CpuMapRef map = rampMap(1, 192);
    select(map);
    // A QComboBox uses a QStandardItemModel unless given another model; the cast gives access to
    // the colour of single items.
    auto* model = static_cast<QStandardItemModel*>(picker->model());
    const auto colour = [&](const char* text) { return model->item(picker->findText(text))->foreground().color(); };
    EXPECT_EQ(colour("Equalized"), secondary);
    EXPECT_EQ(colour("Normalized"), secondary);
    // The dimming belongs to the two ranked items only.
    EXPECT_NE(colour("None"), secondary);
    // The map serves as its own ranked entry: what counts here is that something is stored under
    // its id.
    view->write().ranked[map->id()] = map;
    flush();
    EXPECT_EQ(colour("Equalized"), primary);
    EXPECT_EQ(colour("Normalized"), primary);
    pick(picker, "Equalized");  // selectable either way
    flush();
    EXPECT_EQ(state().transform, DataTransform::equalize);

    // Another appearance while the window is open: the items take its colours.
    const QColor otherPrimary(10, 10, 90), otherSecondary(90, 90, 10);
    // A foreground set on an item does not follow the palette by itself, so the row has to set it
    // anew when the palette changes.
    colours.set(otherPrimary, otherSecondary);
    flush();
    EXPECT_EQ(colour("Equalized"), otherPrimary);
    view->write().ranked.clear();
    flush();
    EXPECT_EQ(colour("Normalized"), otherSecondary);
}

// Like the test above, but with the palettes of the dark and light appearances in place of made-up
// colours, and with the switch of appearance as the only trigger in most steps.
TEST_F(TransformRowTest, RankedItemsFollowTheAppearancesPalette) {
    const data::CpuMapRef map = rampMap(1, 192);
    select(map);
    auto* model = static_cast<QStandardItemModel*>(picker->model());
    const auto colour = [&](const char* text) { return model->item(picker->findText(text))->foreground().color(); };
    const QPalette before = QApplication::palette();
    struct Step {
        data::Appearance appearance;
        bool ranked;
    };
    // Each switch with the ranked map absent and present, and the switch coming first.
    for (const Step step : {Step{data::Appearance::dark, false}, Step{data::Appearance::light, false},
                            Step{data::Appearance::dark, true}, Step{data::Appearance::light, true},
                            Step{data::Appearance::dark, true}}) {
        SCOPED_TRACE(std::string(data::title(step.appearance)) + (step.ranked ? " ranked" : ""));
        // Writes only when the ranked map has to appear or go. In the other steps nothing but the
        // new appearance can recolour the items.
        if (step.ranked != view->state().ranked.contains(map->id())) {
            if (step.ranked)
                view->write().ranked[map->id()] = map;
            else
                view->write().ranked.clear();
            flush();
        }
        setApplicationAppearance(step.appearance);
        // Events run but no flush is made: the palette change alone must bring the new colours.
        QApplication::processEvents();
        const QColor expected = picker->palette().color(step.ranked ? QPalette::Text : QPalette::PlaceholderText);
        // Ties the picker's palette to the chosen appearance. The expected colour above comes from
        // that palette, so a stale one would otherwise agree with itself.
        EXPECT_EQ(picker->palette().color(QPalette::Text),
                  (step.appearance == data::Appearance::dark ? darkPalette() : lightPalette()).color(QPalette::Text));
        EXPECT_EQ(colour("Equalized"), expected);
        EXPECT_EQ(colour("Normalized"), expected);
    }
    QApplication::setPalette(before);
}

TEST_F(TransformRowTest, ParametersReRunTheTransformOnlyWhenItUsesThem) {
    const data::CpuMapRef map = rampMap(1, 192);
    select(map);
    // The slider's ends are the bounds of the map, 1 and 192.
    EXPECT_EQ(muSlider->lower(), 1);
    EXPECT_EQ(muSlider->upper(), 192);
    pick(picker, "ln[x-μ]");
    flush();
    const data::MapRef first = state().map;
    // A transform puts a new map on display and leaves the loaded one alone. The data references
    // taken from here on tell a fresh run from a result left untouched.
    ASSERT_NE(first, map);
    const data::DataRef before = first->data();

    enter(mu, "-1.5e3");  // beyond the slider: stored as typed
    flush();
    EXPECT_EQ(state().mu, -1500);
    // -1500 lies below the slider's lower end of 1, so the slider rests at position 0 while state
    // and transform use the typed value.
    EXPECT_EQ(muSlider->value(), 0);
    EXPECT_EQ(mu->text(), "-1.50000E3");
    const data::DataRef afterMu = state().map->data();
    EXPECT_NE(afterMu, before);

    // log takes no σ: its field takes no input, and a σ written from elsewhere
    // runs no transform.
    enter(sigma, "2.5");
    flush();
    // The disabled field has dropped the key press, so σ still has its starting value of 0.
    EXPECT_EQ(state().sigma, 0);
    view->write().sigma = 2.5;
    flush();
    // The state accepts the σ, but the same data stay on display because ln[x-μ] has no σ in it.
    EXPECT_EQ(state().map->data(), afterMu);
    pick(picker, "asinh[(x-μ)/σ]");
    flush();
    const data::DataRef asinh = state().map->data();
    enter(sigma, "-1");
    flush();
    // A negative σ is stored as typed, and since asinh uses σ the transform runs again.
    EXPECT_EQ(state().sigma, -1);
    EXPECT_NE(state().map->data(), asinh);
}

TEST_F(TransformRowTest, AMapWithoutFiniteValuesLeavesTheRowUsable) {
    // The bounds such a map keeps: its minimum above its maximum.
    select(std::make_shared<data::CpuMap>(4, data::FloatBlock(new float[192]), FLT_MAX, -FLT_MAX));
    // asinh takes both parameters, so if the μ slider is disabled, the cause can only be its
    // range.
    view->write().transform = DataTransform::asinh;
    flush();
    EXPECT_FALSE(muSlider->offersRange());
    EXPECT_FALSE(muSlider->isEnabled());
    muSlider->setValue(muSlider->maximum());  // takes no input
    flush();
    // setValue also moves a disabled slider, since being disabled blocks only the user's input. μ
    // staying 0 therefore shows that the row ignores the move.
    EXPECT_EQ(state().mu, 0);
    enter(mu, "4");
    sigmaSlider->setValue(sigmaSlider->maximum());
    flush();
    // The field does not depend on the slider's range, so μ can still be typed.
    EXPECT_EQ(state().mu, 4);
    // The σ slider takes its range from no map; its upper end stands for σ = 10.
    EXPECT_EQ(state().sigma, 10);
}

// Finds the controls of the range row once and checks them. This row is shown by the colour bar's
// flag and not by the toolbar value that selects the other rows, so tests open it with colorbar.
class RangeRowTest : public ToolRowsTest {
protected:
    void SetUp() override {
        ToolRowsTest::SetUp();
        minField = in<NumberField>("rangeRow", "rangeMinField");
        maxField = in<NumberField>("rangeRow", "rangeMaxField");
        minSlider = in<DoubleSlider>("rangeRow", "rangeMinSlider");
        maxSlider = in<DoubleSlider>("rangeRow", "rangeMaxSlider");
        picker = in<QComboBox>("rangeRow", "rangePicker");
        ASSERT_TRUE(minField && maxField && minSlider && maxSlider && picker);
    }
    // A displayed map with these bounds, the colour bar (and so the row) shown, and
    // the range [lo, hi] written as the statistics overlay would.
    void display(double mapMin, double mapMax, double lo, double hi) {
        WindowState& s = view->write();
        // A HEALPix map of resolution 4 has 12 * 4 * 4 = 192 pixels, which fixes the size of the
        // block. The bounds are passed in and need not come from the values.
        s.map = std::make_shared<data::CpuMap>(4, data::FloatBlock(new float[192]), mapMin, mapMax);
        s.datamin = mapMin;
        s.datamax = mapMax;
        s.modifier = BoundsModifier::full;
        s.colorbar = true;
        flush();
        // Written after a flush of its own: a change to Full sets the range to the map's bounds
        // and could overwrite lo and hi in the same pass.
        view->write().rangemin = lo;
        view->write().rangemax = hi;
        flush();
    }
    void expectRange(double lo, double hi) const {
        // NaN is unequal even to itself, so two NaNs are accepted as a match here. Infinities of
        // the same sign compare equal anyway.
        const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        EXPECT_TRUE(same(state().rangemin, lo)) << state().rangemin << " for " << lo;
        EXPECT_TRUE(same(state().rangemax, hi)) << state().rangemax << " for " << hi;
    }
    NumberField *minField = nullptr, *maxField = nullptr;
    DoubleSlider *minSlider = nullptr, *maxSlider = nullptr;
    QComboBox* picker = nullptr;
};

// Symmetric uses the larger magnitude of the two ends, so -1 ... 4 becomes -4 ... 4. Positive sets
// the lower end to 0 and Negative the upper one, and an end left on the wrong side falls to 0 as
// well: Negative on 3 ... 3 gives 0 ... 0. Full ignores the old range and takes the map's bounds.
TEST_F(RangeRowTest, PresetsUnderFiniteConstantNaNAndInfiniteStatistics) {
    struct Case {
        const char* name;
        double mapMin, mapMax, lo, hi;  // the map's bounds, the range before
        BoundsModifier modifier;
        double wantLo, wantHi;
    };
    const Case cases[] = {
        {"finite symmetric", -2, 5, -1, 4, BoundsModifier::symmetric, -4, 4},
        {"finite positive", -2, 5, -1, 4, BoundsModifier::positive, 0, 4},
        {"finite negative", -2, 5, -1, 4, BoundsModifier::negative, -1, 0},
        {"finite full", -2, 5, -1, 4, BoundsModifier::full, -2, 5},
        {"constant symmetric", 3, 3, 3, 3, BoundsModifier::symmetric, -3, 3},
        {"constant positive", 3, 3, 3, 3, BoundsModifier::positive, 0, 3},
        {"constant negative", 3, 3, 3, 3, BoundsModifier::negative, 0, 0},
        {"constant full", 3, 3, 3, 3, BoundsModifier::full, 3, 3},
        // A NaN end is left out of the larger magnitude and never mirrored.
        {"nan symmetric", -2, 5, nan, 4, BoundsModifier::symmetric, -4, 4},
        {"nan positive", -2, 5, nan, 4, BoundsModifier::positive, 0, 4},
        {"nan negative", -2, 5, nan, 4, BoundsModifier::negative, nan, 0},
        {"nan full", -2, 5, nan, 4, BoundsModifier::full, -2, 5},
        {"both nan symmetric", -2, 5, nan, nan, BoundsModifier::symmetric, nan, nan},
        {"infinite symmetric", -inf, 5, -inf, 4, BoundsModifier::symmetric, -inf, inf},
        {"infinite positive", -inf, 5, -inf, 4, BoundsModifier::positive, 0, 4},
        {"infinite negative", -inf, 5, -inf, 4, BoundsModifier::negative, -inf, 0},
        {"infinite full", -inf, inf, -1, 4, BoundsModifier::full, -inf, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display(c.mapMin, c.mapMax, c.lo, c.hi);
        if (c.modifier == BoundsModifier::full) {
            // display leaves the modifier at Full, so writing Full again would be no change and
            // would set nothing.
            view->write().modifier = BoundsModifier::symmetric;  // Full is entered from another state
            flush();
        }
        view->write().modifier = c.modifier;
        flush();
        expectRange(c.wantLo, c.wantHi);
        // Settled: another turn changes nothing.
        int updates = 0;
        const auto connection = QObject::connect(view, &ContentView::updated, [&] { ++updates; });
        settle();
        EXPECT_EQ(updates, 0);
        // The lambda refers to a counter that ends with this pass of the loop, so it must not be
        // called in the next one.
        QObject::disconnect(connection);
        if (c.modifier == BoundsModifier::full) {
            EXPECT_EQ(state().datamin, c.mapMin);
            EXPECT_EQ(state().datamax, c.mapMax);
        }
        // The picker shows the modifier where it offers it.
        const int shown = picker->findData(int(c.modifier));
        EXPECT_EQ(picker->currentIndex(), shown);
    }
}

TEST_F(RangeRowTest, FullWithoutAMapChangesNothing) {
    display(-2, 5, -1, 4);
    view->write().modifier = BoundsModifier::symmetric;
    // Goes in together with Symmetric: that preset works from the range and needs no map.
    view->write().map = nullptr;
    flush();
    // A mark: if Full wrote bounds from anywhere, the -7 would be gone.
    view->write().datamin = -7;
    view->write().modifier = BoundsModifier::full;
    flush();
    // The range is still the one Symmetric made of -1 ... 4.
    expectRange(-4, 4);
    EXPECT_EQ(state().datamin, -7);
}

TEST_F(RangeRowTest, PickerOffersPositiveAndNegativeOnlyWhereTheDataReach) {
    struct Case {
        double datamin, datamax;
        QStringList items;
    };
    // Positive needs a maximum above 0 and Negative a minimum below 0. Data of 0 ... 0 reach
    // neither side, and NaN bounds compare false with 0, so both leave only the first two entries.
    const Case cases[] = {
        {-2, 5, {"Full", "Symmetric", "Positive", "Negative"}},
        {0, 0, {"Full", "Symmetric"}},
        {1, 5, {"Full", "Symmetric", "Positive"}},
        {-5, -1, {"Full", "Symmetric", "Negative"}},
        {nan, nan, {"Full", "Symmetric"}},
    };
    view->write().colorbar = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datamin);
        view->write().datamin = c.datamin;
        view->write().datamax = c.datamax;
        flush();
        EXPECT_EQ(items(picker), c.items);
    }
    EXPECT_EQ(picker->parentWidget()->width(), 150);
    EXPECT_EQ(minField->width(), 95);
    EXPECT_EQ(maxSlider->width(), 160);
}

// Runs as one sequence in which each modifier starts from the range the step before has left, so
// the order of the steps matters.
TEST_F(RangeRowTest, EditsInTheRowUnderEachModifier) {
    display(-2, 5, -1, 4);
    pick(picker, "Symmetric");
    flush();
    expectRange(-4, 4);
    // Under Symmetric the two sliders meet at 0: Min ends there and Max begins there.
    EXPECT_EQ(minSlider->upper(), 0);
    EXPECT_EQ(maxSlider->lower(), 0);
    // Below the data's minimum of -2 and still accepted; the upper end follows to 3.
    enter(minField, "-3");
    flush();
    expectRange(-3, 3);
    maxSlider->setValue(maxSlider->maximum() * 2 / 5);  // 2 on 0 ... 5
    flush();
    expectRange(-2, 2);
    enter(minField, "1");  // across 0: the range collapses
    flush();
    // The lower end may not pass 0, so it stops there, and the mirrored upper end lands on 0 as
    // well.
    expectRange(0, 0);

    pick(picker, "Full");
    flush();
    expectRange(-2, 5);
    // Brings the upper end below the top of the Min slider, so that the next move can cross it.
    view->write().rangemax = 1;
    flush();
    minSlider->setValue(minSlider->maximum());  // above rangemax: it pushes rangemax along
    flush();
    expectRange(5, 5);
    // Position 0 of the Max slider is -2, below the lower end of 5, so this time the lower end is
    // pulled down.
    maxSlider->setValue(0);
    flush();
    expectRange(-2, -2);

    pick(picker, "Positive");
    flush();
    // The lower end is fixed at 0 under Positive, so its field and slider have nothing to set.
    EXPECT_FALSE(minField->isEnabled());
    EXPECT_FALSE(minSlider->isEnabled());
    EXPECT_TRUE(maxField->isEnabled());
    enter(maxField, "-1");
    flush();
    // -1 lies below the fixed lower end, so the upper end stops at 0 and does not push the lower
    // one along.
    expectRange(0, 0);
    // The field shows the value that was stored, not the one that was typed.
    EXPECT_EQ(maxField->text(), "0.00000E0");

    pick(picker, "Negative");
    flush();
    EXPECT_TRUE(minField->isEnabled());
    EXPECT_FALSE(maxField->isEnabled());
    EXPECT_FALSE(maxSlider->isEnabled());
}

TEST_F(RangeRowTest, HiddenRowLeavesOutsideWritesAsWritten) {
    display(-2, 5, -1, 4);
    view->write().modifier = BoundsModifier::positive;
    flush();
    // Flushed before the next writes, so the row is already hidden when they arrive.
    view->write().colorbar = false;
    flush();
    view->write().rangemin = 3;
    view->write().rangemax = -1;
    flush();
    // The ends are out of order and the lower one is not Positive's 0, yet both stay: a hidden row
    // corrects nothing.
    expectRange(3, -1);
}

TEST_F(RangeRowTest, SlidersWithRangesTheyCannotOfferWriteNothing) {
    struct Case {
        const char* name;
        double datamin, datamax;
        BoundsModifier modifier;
        bool minOffers, maxOffers;
    };
    // Under Symmetric the Min slider runs from the data's minimum to 0. For data of 1 ... 5 that
    // would be 1 ... 0, which is upside down, while Max has a proper 0 ... 5. Under Full both span
    // the data, so a NaN or infinite end leaves neither with a range, but 3 ... 3 is a valid range
    // of one value.
    const Case cases[] = {
        {"no finite values", FLT_MAX, -FLT_MAX, BoundsModifier::full, false, false},
        {"symmetric above 0", 1, 5, BoundsModifier::symmetric, false, true},
        {"symmetric below 0", -5, -1, BoundsModifier::symmetric, true, false},
        {"nan bounds", nan, nan, BoundsModifier::full, false, false},
        {"an infinite bound", -inf, 5, BoundsModifier::full, false, false},
        {"constant", 3, 3, BoundsModifier::full, true, true},
    };
    view->write().colorbar = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowState& s = view->write();
        s.datamin = c.datamin;
        s.datamax = c.datamax;
        s.modifier = c.modifier;
        s.rangemin = 1;
        s.rangemax = 2;
        flush();
        // Read after the flush, because the modifier may already have changed the 1 ... 2 written
        // above. What counts is that the sliders add no change of their own.
        const double lo = state().rangemin, hi = state().rangemax;
        EXPECT_EQ(minSlider->offersRange(), c.minOffers);
        EXPECT_EQ(maxSlider->offersRange(), c.maxOffers);
        for (DoubleSlider* slider : {minSlider, maxSlider}) {
            if (!slider->offersRange()) {
                EXPECT_FALSE(slider->isEnabled());
                // Goes past the disabled state, so the row itself has to ignore the move.
                slider->setValue(DoubleSlider::steps);
            }
        }
        flush();
        EXPECT_EQ(state().rangemin, lo);
        EXPECT_EQ(state().rangemax, hi);
        if (c.minOffers && c.maxOffers) {
            EXPECT_EQ(minSlider->maximum(), 0);  // one value, one position
        }
        // The fields keep working.
        enter(maxField, "7");
        flush();
        // Asks only for a number, since the modifier has a say in the final value.
        EXPECT_FALSE(std::isnan(state().rangemax));
    }
}

// An edit left typed, without Return, when a toolbar item hides its row: it is committed
// with the row's handlers, and the focus goes to no field of a row that appears.
class HidingRowTest : public RangeRowTest {
protected:
    // Triggering the action does what a click on its button does but moves no focus by itself, so
    // an open edit is still open when the row starts to hide.
    QAction* toolbarItem(const char* id) const {
        return view->findChild<QToolBar*>("mainToolbar")->findChild<QAction*>(id);
    }
    // Unlike enter, sends no Return: the text stays uncommitted in a field that holds the focus.
    // The field must be on show to take it.
    void type(NumberField* f, const QString& text) {
        f->setFocus();
        settle();
        ASSERT_TRUE(f->hasFocus());
        f->setText(text);
        f->setModified(true);
    }
};

TEST_F(HidingRowTest, AnEditTypedAsItsRowHidesRunsTheRowsHandlers) {
    if (!focusable())
        GTEST_SKIP() << "the platform gives no keyboard focus";
    // Runs with and without animation, because the row leaves the window at a different moment in
    // each case.
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        animation::setEnabled(animated);

        // The orientation row: the typed latitude frees the preset, so Equator moves back.
        view->write().orientation = data::Orientation::equator;
        view->write().latitude = 0;
        show(ShowToolbar::orientation);
        type(field("orientationRow", "Latitude"), "33");
        // Switches to another row while 33 is typed but not committed.
        toolbarItem("projection")->trigger();
        flush();
        EXPECT_EQ(state().toolbar, ShowToolbar::projection);
        EXPECT_EQ(state().latitude, 33);
        EXPECT_EQ(state().orientation, data::Orientation::free);
        pick(in<QComboBox>("projectionRow", "viewpointPicker"), "Equator");
        flush();
        // Had the preset stayed at Equator, picking it again would be no change and the latitude
        // would still be 33.
        EXPECT_EQ(state().latitude, 0);

        // The range row under Symmetric: the typed Min is mirrored.
        display(-2, 5, -4, 4);
        view->write().modifier = BoundsModifier::symmetric;
        flush();
        expectRange(-4, 4);
        type(minField, "-3");
        // display has turned the colour bar on, so this click turns it off and hides the row.
        toolbarItem("range")->trigger();
        flush();
        EXPECT_FALSE(state().colorbar);
        // -3 ... 4 would mean that the field wrote its value without the row's mirroring.
        expectRange(-3, 3);
        EXPECT_EQ(state().modifier, BoundsModifier::symmetric);
    }
    // The switch does not belong to the window and would outlast this test.
    animation::setEnabled(false);
}

TEST_F(HidingRowTest, AFieldLeftUneditedWritesNothingBack) {
    if (!focusable())
        GTEST_SKIP() << "the platform gives no keyboard focus";
    // A preset's latitude has more digits than the field shows.
    view->write().orientation = data::Orientation::eclipticNorth;
    // The flush lets the preset write its angles, so the latitude read next is the preset's own.
    flush();
    const double latitude = state().latitude;
    show(ShowToolbar::orientation);
    NumberField* f = field("orientationRow", "Latitude");
    f->setFocus();
    settle();
    ASSERT_TRUE(f->hasFocus());
    // The item of the row already on show hides that row.
    toolbarItem("orientation")->trigger();
    flush();
    // Compared exactly: writing back the field's two decimals would round the latitude and also
    // free the preset.
    EXPECT_EQ(state().latitude, latitude);
    EXPECT_EQ(state().orientation, data::Orientation::eclipticNorth);
}

TEST_F(HidingRowTest, ARowThatAppearsTakesNoFocus) {
    if (!focusable())
        GTEST_SKIP() << "the platform gives no keyboard focus";
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        animation::setEnabled(animated);
        display(-2, 5, -2, 5);
        // display has turned the colour bar on. It goes off again so that the range item makes the
        // row appear.
        view->write().colorbar = false;
        view->write().overlay = ShowOverlay::infoview;
        view->write().info = "SIMPLE  =                    T";
        flush();
        // Something in the overlay holds the focus, as after a click into it.
        QWidget* inOverlay = nullptr;
        for (QWidget* w : view->findChild<QWidget*>("overlays")->findChildren<QWidget*>())
            if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
                inOverlay = w;
                // The first visible widget that accepts the focus will do.
                break;
            }
        ASSERT_NE(inOverlay, nullptr);
        inOverlay->setFocus();
        settle();
        ASSERT_TRUE(inOverlay->hasFocus());

        // Opens the range row and closes the overlay that holds the focus. Qt passes the focus on
        // when its widget hides, and the fields that have just appeared are candidates for it.
        toolbarItem("range")->trigger();
        flush();
        // With animation the overlay hides only after a while, so the test waits for the
        // condition, for two seconds at the longest.
        test::runEventsUntil([&] { return view->findChild<QWidget*>("overlays")->isHidden(); },
                             std::chrono::seconds(2));
        EXPECT_TRUE(state().colorbar);
        EXPECT_EQ(state().overlay, ShowOverlay::none);
        EXPECT_FALSE(minField->hasFocus());
        EXPECT_FALSE(maxField->hasFocus());
        // A line edit reached by Tab-style focus selects its whole text, so an empty selection is
        // a second sign that no focus arrived that way.
        EXPECT_TRUE(minField->selectedText().isEmpty());
    }
    animation::setEnabled(false);
}

}  // namespace
}  // namespace orbelle::app
