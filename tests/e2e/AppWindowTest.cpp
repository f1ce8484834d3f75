// The application end to end: the real orbelle executable is started with a file on its
// command line on an X display, and what it shows is read back from a grab of the screen.
#include "render/ColorTables.h"
#include "tests/e2e/AppProcess.h"
#include "tests/e2e/Pointer.h"
#include "tests/e2e/ScreenProbe.h"
#include "tests/support/FitsFixture.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#ifndef ORBELLE_APP_PATH
#error "ORBELLE_APP_PATH must name the orbelle executable"
#endif

namespace orbelle::e2e {
namespace {

using namespace std::chrono_literals;
using testsupport::FitsFixture;
using testsupport::FixtureColumn;
using testsupport::TempDir;

constexpr auto kAppTimeout = 30s;     // start-up to the first picture, on a loaded machine
constexpr auto kCloseTimeout = 10s;   // closing the window to the end of the process

QString toQString(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The sky in two halves: the pixels north of the equator hold 1, the equator and the
// south 0. In RING order the 2·nside − 1 northern rings come first, holding
// 2·nside·(nside − 1) polar and 4·nside² equatorial-belt pixels.
std::filesystem::path writeHalves(const TempDir& dir, std::int64_t nside) {
    const std::int64_t npix = testsupport::npixOf(nside);
    const std::int64_t north = 6 * nside * nside - 2 * nside;
    FixtureColumn column;
    column.name = "I_STOKES";
    column.unit = "K";
    column.floats.resize(static_cast<std::size_t>(npix), 0.0f);
    for (std::int64_t p = 0; p < north; ++p)
        column.floats[static_cast<std::size_t>(p)] = 1.0f;
    FitsFixture fixture;
    fixture.nside = nside;
    fixture.columns = {column};
    return fixture.write(dir / "halves.fits");
}

// Keeps the last grab of a failed test next to the test binary, for a look afterwards.
void keepGrab(const QImage& image, const char* name) {
    if (image.isNull() || !::testing::Test::HasFailure())
        return;
    const QString path = QDir::current().filePath(QStringLiteral("e2e-%1.png").arg(QLatin1String(name)));
    if (image.save(path))
        std::fprintf(stderr, "last screen grab: %s\n", qPrintable(path));
}

// Grabs the screen until the pixels that `match` form a figure of at least `minimum`
// pixels whose box is the same on two grabs in a row (a frame fully on screen).
std::optional<QImage> waitForFigure(AppProcess& app, const std::function<bool(QRgb)>& match, long long minimum,
                                    QImage& last) {
    QRect previous;
    const bool found = app.waitUntil(
        [&] {
            last = grabScreen();
            const Figure figure = findFigure(last, match);
            const bool stable = figure.count >= minimum && !figure.box.isEmpty() && figure.box == previous;
            previous = figure.box;
            return stable;
        },
        kAppTimeout);
    if (!found)
        return std::nullopt;
    return last;
}

// Waits until the child has used no CPU time for `quiet`: everything it was going to
// do with its input is done.
bool waitForIdle(AppProcess& app, std::chrono::milliseconds quiet) {
    double cpu = app.cpuSeconds();
    auto since = std::chrono::steady_clock::now();
    return app.waitUntil(
        [&] {
            const double now = app.cpuSeconds();
            const auto t = std::chrono::steady_clock::now();
            if (now != cpu) {
                cpu = now;
                since = t;
            }
            return t - since >= quiet;
        },
        kAppTimeout, 50ms);
}

// The colours of the Mollweide figure, with the default colour scheme (planck) and the
// colour range reset to the map's range [0, 1]: 0 takes the table's first entry, 1 its last.
const Rgb& southColour() {
    static const Rgb colour = rgbOf(render::planckTable().front());
    return colour;
}
const Rgb& northColour() {
    static const Rgb colour = rgbOf(render::planckTable().back());
    return colour;
}
bool mapColoured(QRgb pixel) { return near(pixel, southColour()) || near(pixel, northColour()); }

// The grid pass draws a grey sphere (0.45) with lighter graticule lines (0.75); the
// sphere's grey alone gives the figure's box (the window has other light greys).
bool sphereColoured(QRgb pixel) { return near(pixel, {115, 115, 115}); }
bool gridColoured(QRgb pixel) { return sphereColoured(pixel) || near(pixel, {191, 191, 191}); }
bool grey(QRgb pixel) {
    const int hi = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int lo = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return hi - lo <= 8;
}

TEST(AppWindowTest, ShowsTheMapInMollweideInTheColourTablesEnds) {
    TempDir dir;
    const auto file = writeHalves(dir, 16);
    AppProcess app(QStringLiteral(ORBELLE_APP_PATH), {toQString(file)}, toQString(dir.path()));
    ASSERT_TRUE(app.started()) << ORBELLE_APP_PATH;

    QImage grab;
    const std::optional<QImage> shown = waitForFigure(app, mapColoured, 20000, grab);
    ASSERT_TRUE(shown) << "no map on screen within the time limit; app running: " << app.running()
                       << "\napp output:\n"
                       << qPrintable(app.output());
    const QImage& image = *shown;
    const QRect box = findFigure(image, mapColoured).box;
    SCOPED_TRACE(testing::Message() << "figure box " << box.x() << "," << box.y() << " " << box.width() << "x"
                                    << box.height());

    // Mollweide's figure is twice as wide as high, an ellipse inside its box.
    EXPECT_GT(box.width(), 400);
    EXPECT_NEAR(double(box.width()) / box.height(), 2.0, 0.04);
    const QPoint centre = box.center();
    EXPECT_TRUE(mapColoured(image.pixel(centre)));
    const int inset = 3;
    const QPoint corners[] = {box.topLeft() + QPoint(inset, inset), box.topRight() + QPoint(-inset, inset),
                              box.bottomLeft() + QPoint(inset, -inset), box.bottomRight() + QPoint(-inset, -inset)};
    // Outside the figure the view shows its (clear) background, the window's colour.
    const QRgb outside = image.pixel(box.left() - 4, centre.y());
    EXPECT_FALSE(mapColoured(outside));
    for (const QPoint& corner : corners) {
        EXPECT_FALSE(mapColoured(image.pixel(corner))) << corner.x() << "," << corner.y();
        EXPECT_EQ(image.pixel(corner), outside) << corner.x() << "," << corner.y();
    }
    // North up: the upper half shows the value 1, the lower half 0, each exactly in its
    // end colour, over most of its half.
    EXPECT_TRUE(near(image.pixel(centre.x(), box.top() + box.height() / 4), northColour()));
    EXPECT_TRUE(near(image.pixel(centre.x(), box.bottom() - box.height() / 4), southColour()));
    const Figure north = findFigure(image, [](QRgb p) { return near(p, northColour()); });
    const Figure south = findFigure(image, [](QRgb p) { return near(p, southColour()); });
    EXPECT_LT(north.box.bottom(), centre.y() + box.height() / 10);
    EXPECT_GT(south.box.top(), centre.y() - box.height() / 10);
    // The ellipse covers pi/4 of its box; the two halves share it about evenly.
    const double filled = double(north.count + south.count) / (double(box.width()) * box.height());
    EXPECT_NEAR(filled, 3.14159265 / 4, 0.03);
    EXPECT_NEAR(double(north.count) / double(south.count), 1.0, 0.1);

    EXPECT_GE(app.closeWindows(kCloseTimeout), 1);
    EXPECT_TRUE(app.exitedCleanly()) << qPrintable(app.output());
    keepGrab(image, "map");
}

// Runs of columns (x from `left`) that hold a dark pixel, text or a drawn symbol, in
// rows [top, bottom]; columns closer than `gap` join one run.
std::vector<std::pair<int, int>> darkRuns(const QImage& image, int top, int bottom, int left, int gap) {
    std::vector<std::pair<int, int>> runs;
    for (int x = left; x < image.width(); ++x) {
        bool dark = false;
        for (int y = std::max(top, 0); y <= bottom && !dark; ++y)
            dark = qGray(image.pixel(x, y)) < 100;
        if (!dark)
            continue;
        if (!runs.empty() && x - runs.back().second <= gap)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// Bands of rows above `bottom` that hold dark pixels in columns [left, right): the menu
// bar's titles, the toolbar's symbols, a tool row's labels, top to bottom.
std::vector<std::pair<int, int>> darkBands(const QImage& image, int bottom, int left, int right) {
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < bottom; ++y) {
        bool dark = false;
        for (int x = left; x < right && !dark; ++x)
            dark = qGray(image.pixel(x, y)) < 100;
        if (!dark)
            continue;
        if (!bands.empty() && y - bands.back().second <= 2)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    return bands;
}

// A user's first steps with the controls: the toolbar's projection item opens the
// projection row, and turning the wheel over its projection picker twice (Mollweide,
// Hammer, Lambert) redraws the map as Lambert's disc.
TEST(AppWindowTest, ProjectionItemAndRowChangeThePicture) {
    TempDir dir;
    const auto file = writeHalves(dir, 16);
    AppProcess app(QStringLiteral(ORBELLE_APP_PATH), {toQString(file)}, toQString(dir.path()));
    ASSERT_TRUE(app.started()) << ORBELLE_APP_PATH;
    QImage grab;
    ASSERT_TRUE(waitForFigure(app, mapColoured, 20000, grab)) << qPrintable(app.output());
    ASSERT_TRUE(waitForIdle(app, 300ms));
    grab = grabScreen();
    const QRect before = findFigure(grab, mapColoured).box;
    EXPECT_NEAR(double(before.width()) / before.height(), 2.0, 0.04);

    // The menu titles, then the toolbar's symbols; its second item is the projection item.
    const auto bands = darkBands(grab, before.top(), 0, 400);
    ASSERT_GE(bands.size(), 2u);
    const auto [toolTop, toolBottom] = bands[1];
    const auto items = darkRuns(grab, toolTop, toolBottom, 0, 4);
    ASSERT_GE(items.size(), 2u);
    const QPoint projectionItem((items[1].first + items[1].second) / 2, (toolTop + toolBottom) / 2);
    ASSERT_TRUE(click(projectionItem));

    // The row comes in under the toolbar and the map area gives it room.
    QRect moved;
    ASSERT_TRUE(app.waitUntil(
        [&] {
            grab = grabScreen();
            moved = findFigure(grab, mapColoured).box;
            return !moved.isEmpty() && moved.top() > before.top() + 10;
        },
        kAppTimeout))
        << "no tool row appeared";
    ASSERT_TRUE(waitForIdle(app, 300ms));
    grab = grabScreen();
    moved = findFigure(grab, mapColoured).box;

    // The row's labels: "Projection:" first, its picker right after it.
    const auto rowBands = darkBands(grab, moved.top(), moved.left(), moved.right());
    ASSERT_FALSE(rowBands.empty());
    const auto [rowTop, rowBottom] = rowBands.back();
    ASSERT_GT(rowTop, toolBottom);
    const auto labels = darkRuns(grab, rowTop, rowBottom, moved.left() / 2, 6);
    ASSERT_FALSE(labels.empty());
    const QPoint picker(labels[0].second + 40, (rowTop + rowBottom) / 2);
    ASSERT_TRUE(scroll(picker, 2));

    // Lambert's full sky is a disc, as wide as high.
    QRect disc;
    const bool redrawn = app.waitUntil(
        [&] {
            grab = grabScreen();
            disc = findFigure(grab, mapColoured).box;
            return !disc.isEmpty() && std::abs(double(disc.width()) / disc.height() - 1.0) < 0.05;
        },
        kAppTimeout);
    EXPECT_TRUE(redrawn) << "figure " << disc.width() << "x" << disc.height();
    EXPECT_TRUE(near(grab.pixel(disc.center().x(), disc.top() + disc.height() / 4), northColour()));

    EXPECT_GE(app.closeWindows(kCloseTimeout), 1);
    EXPECT_TRUE(app.exitedCleanly()) << qPrintable(app.output());
    keepGrab(grab, "projection");
}

TEST(AppWindowTest, BrokenFilesLeaveTheAppRunningWithoutAMap) {
    TempDir dir;
    FitsFixture truncated;
    truncated.nside = 16;
    truncated.columns = {FixtureColumn{}};
    truncated.columns[0].values.assign(static_cast<std::size_t>(testsupport::npixOf(16)), 1.0);
    truncated.truncateTo = 2880 * 3 + 100;  // headers whole, the table's data cut short
    const auto cut = truncated.write(dir / "truncated.fits");
    const auto text = dir / "notes.fits";
    std::ofstream(text) << "not a FITS file\n";

    AppProcess app(QStringLiteral(ORBELLE_APP_PATH), {toQString(cut), toQString(text)}, toQString(dir.path()));
    ASSERT_TRUE(app.started()) << ORBELLE_APP_PATH;

    // The window comes up with the empty grid; once the app has gone idle both files
    // have been tried (they load at start-up, one after the other).
    QImage grab;
    ASSERT_TRUE(waitForFigure(app, sphereColoured, 20000, grab))
        << "no grid on screen within the time limit; app running: " << app.running() << "\napp output:\n"
        << qPrintable(app.output());
    ASSERT_TRUE(waitForIdle(app, 500ms)) << "app running: " << app.running() << "\n" << qPrintable(app.output());

    // Each refused file is told in a message over the window, one after the other; Return
    // closes each.
    int told = 0;
    while (app.waitUntil([&] { return app.windows().size() == 2; }, told == 0 ? 5000ms : 1000ms)) {
        const std::uint32_t message = app.windows().back();
        ASSERT_TRUE(app.focus(message));
        ASSERT_TRUE(app.sendKey(message, 0xff0d));  // Return
        ASSERT_TRUE(app.waitUntil(
            [&] { return app.windows().size() == 1 || app.windows().back() != message; }, 3000ms));
        ++told;
        ASSERT_LE(told, 2);
    }
    EXPECT_EQ(told, 2);
    ASSERT_TRUE(waitForIdle(app, 500ms));

    grab = grabScreen();
    const Figure grid = findFigure(grab, sphereColoured);
    ASSERT_FALSE(grid.box.isEmpty());
    EXPECT_NEAR(grid.aspect(), 2.0, 0.04);
    EXPECT_TRUE(gridColoured(grab.pixel(grid.box.center())));
    // No map: inside the figure's box nothing but greys (grid, lines, background).
    long long coloured = 0;
    for (int y = grid.box.top(); y <= grid.box.bottom(); ++y)
        for (int x = grid.box.left(); x <= grid.box.right(); ++x)
            coloured += grey(grab.pixel(x, y)) ? 0 : 1;
    EXPECT_EQ(coloured, 0);
    EXPECT_TRUE(app.running());

    EXPECT_GE(app.closeWindows(kCloseTimeout), 1);
    EXPECT_TRUE(app.exitedCleanly()) << qPrintable(app.output());
    keepGrab(grab, "broken");
}

// File > Export As... (Ctrl+S) through the sheet, typed as a user would, with the save
// panel answered by ORBELLE_SAVE_PANEL_ANSWER: the written PNG has the width typed, the
// map's end colours where the map is, the bar band under it and the label strip last.
TEST(AppWindowTest, ExportsThePictureThroughTheSheet) {
    TempDir dir;
    const auto file = writeHalves(dir, 16);
    const QString target = toQString(dir.path() / "sky.png");
    AppProcess app(QStringLiteral(ORBELLE_APP_PATH), {toQString(file)}, toQString(dir.path()),
                   {QStringLiteral("ORBELLE_SAVE_PANEL_ANSWER=") + target});
    ASSERT_TRUE(app.started()) << ORBELLE_APP_PATH;
    QImage grab;
    ASSERT_TRUE(waitForFigure(app, mapColoured, 20000, grab)) << qPrintable(app.output());
    ASSERT_TRUE(waitForIdle(app, 300ms));

    const std::vector<std::uint32_t> windows = app.windows();
    ASSERT_EQ(windows.size(), 1u);
    // A key sent before the window manager-less activation has settled can be dropped:
    // the request is pressed again, as a user would, until the sheet is up.
    constexpr std::uint16_t shift = 1, control = 4;
    bool sheetShown = false;
    for (int attempt = 0; attempt < 5 && !sheetShown; ++attempt) {
        ASSERT_TRUE(app.focus(windows.front()));
        ASSERT_TRUE(waitForIdle(app, 250ms));
        ASSERT_TRUE(app.sendKey(windows.front(), 's', control));
        sheetShown = app.waitUntil([&] { return app.windows().size() == 2; }, 3s);
    }
    ASSERT_TRUE(sheetShown) << qPrintable(app.output());
    const std::uint32_t sheet = app.windows().back();
    ASSERT_TRUE(app.focus(sheet));
    ASSERT_TRUE(waitForIdle(app, 250ms));
    // The width field has the focus: 420, committed with Return; then Tab, Tab to
    // "Include colorbar", Space; back over the picker and the field to "Export".
    struct Key {
        std::uint32_t keysym;
        std::uint16_t state;
    };
    const Key keys[] = {{'a', control}, {'4', 0},      {'2', 0},      {'0', 0},      {0xff0d, 0}, {0xff09, 0},
                        {0xff09, 0},    {' ', 0},      {0xff09, shift}, {0xff09, shift}, {0xff09, shift}, {' ', 0}};
    for (const Key& key : keys) {
        ASSERT_TRUE(app.sendKey(sheet, key.keysym, key.state)) << key.keysym;
        ASSERT_TRUE(waitForIdle(app, 80ms));  // each key taken up before the next
    }
    QImage png;
    ASSERT_TRUE(app.waitUntil([&] { return png.load(target, "png"); }, kAppTimeout))
        << "no picture written; app output:\n" << qPrintable(app.output());
    keepGrab(grabScreen(), "export-screen");

    // 420 at oversampling 2: T is 840 × (420 + 3 × 28) = 840 × 504, halved.
    ASSERT_EQ(png.size(), QSize(420, 252));
    // The map in the top 210 rows: north up.
    EXPECT_TRUE(near(png.pixel(210, 52), northColour(), 4));
    EXPECT_TRUE(near(png.pixel(210, 157), southColour(), 4));
    EXPECT_EQ(qAlpha(png.pixel(210, 105)), 255);
    // Under it the bar band (56 rows of T, 28 here: 210-237) with the bar in its middle
    // half (217-230), its ends in the table's end colours.
    EXPECT_TRUE(near(png.pixel(1, 224), southColour(), 12)) << std::hex << png.pixel(1, 224);
    EXPECT_TRUE(near(png.pixel(418, 224), northColour(), 12)) << std::hex << png.pixel(418, 224);
    EXPECT_EQ(qAlpha(png.pixel(30, 212)), 0);  // the bar view's clear background
    // The label strip, the bottom 14 rows: clear behind black text.
    EXPECT_EQ(qAlpha(png.pixel(1, 250)), 0);
    long ink = 0;
    for (int y = 238; y < 252; ++y)
        for (int x = 0; x < 420; ++x) {
            const QRgb p = png.pixel(x, y);
            ink += qAlpha(p) > 128 && qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80;
        }
    EXPECT_GT(ink, 20);

    EXPECT_GE(app.closeWindows(kCloseTimeout), 1);
    EXPECT_TRUE(app.exitedCleanly()) << qPrintable(app.output());
}

}  // namespace
}  // namespace orbelle::e2e
