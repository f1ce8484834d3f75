// The read-out panel's texts (also under a locale with a decimal comma), the drop
// hint, and the sidebar list with its rows and its selection binding.
#include "tests/app/support/WindowFixture.h"
#include "tests/app/support/CommaLocale.h"
#include "app/controls/CFormat.h"
#include "app/overlays/CursorView.h"
#include "app/loading/DropView.h"
#include "app/sidebar/NavigationList.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidgetItem>
#include <QScrollBar>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>

namespace orbelle::app {
namespace {

// Builds the real widgets and reads back the texts they show. One table of cursors with expected
// texts goes through the same checker twice, in the process's own locale and under a decimal
// comma, so both runs must give identical strings. The sidebar tests make map entries with fresh
// ids, hand them to the list and compare rows, elision, tooltips and selection with that input.
// Where geometry matters, the list is shown and pending events run before anything is measured.
struct ReadoutCase {
    Cursor cursor;
    // The expected texts are UTF-8 because of the degree sign, so they go through fromUtf8 before
    // they are compared with label texts.
    const char* lat;
    const char* lon;
    const char* pix;  // null: the pixel column is hidden
    // Read only when pix is set; the two are null together in the table.
    const char* val;
};

// Expected texts worked out by hand from the printf rules.
const ReadoutCase readoutCases[] = {
    {{true, 12.5, -45.123456789, 1234, 1.5}, "+12.5°", "-45.123457°", "         1234", "+1.500000E+00"},
    {{true, 0, 180, 0, -0.000123456789}, "+0°", "+180°", "            0", "-1.234568E-04"},
    {{true, -89.999999999, 0.000012345678912, 805306367, -1.6375e30},
     "-90°", "+1.2345679e-05°", "    805306367", "-1.637500E+30"},
    {{true, 45, 90, -1, 7}, "+45°", "+90°", nullptr, nullptr},
};

// Looks at the view from two sides, its value accessors and its labels, so a correct string that
// never reaches a label still fails.
void expectReadout(const CursorView& view, const ReadoutCase& c) {
    const auto angles = view.angleValues();
    EXPECT_EQ(angles[0], c.lat);
    EXPECT_EQ(angles[1], c.lon);
    // Pixel -1 in the last case must hide the column, while pixel 0 in the second must show it: 0
    // is a real pixel.
    EXPECT_EQ(view.showsPixel(), c.pix != nullptr);
    if (c.pix) {
        const auto values = view.pixelValues();
        // Pixel numbers are right-aligned to 13 characters: 1234 has nine leading spaces and 0 has
        // twelve.
        EXPECT_EQ(values[0], c.pix);
        EXPECT_EQ(values[1], c.val);
    }
    // What is on screen is exactly those texts, pixel labels only with a pixel.
    const auto labels = view.findChildren<QLabel*>();
    // isHidden reads the label's own state. isVisible would not do, since the tests never call
    // show on the view.
    QStringList shown;
    for (const QLabel* label : labels)
        if (!label->isHidden())
            shown << label->text();
    EXPECT_TRUE(shown.contains("Lat:") && shown.contains("Lon:"));
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.lat)));
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.lon)));
    // The captions must come and go together with the numbers they belong to.
    EXPECT_EQ(shown.contains("Pix:"), c.pix != nullptr);
    EXPECT_EQ(shown.contains("Val:"), c.pix != nullptr);
    if (c.pix) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.pix)));
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.val)));
    }
}

// One view goes through the whole table, so each call must replace the texts of the one before;
// the last step goes from a pixel to none.
TEST(CursorView, ReadsOutAnglesPixelAndValue) {
    // The format forces a sign and keeps at most eight significant digits without trailing zeros:
    // 0 reads +0° and -89.999999999 rounds to -90°.
    CursorView view("%+.8g°");
    for (const auto& c : readoutCases) {
        SCOPED_TRACE(c.lat);
        view.setCursorValue(c.cursor);
        expectReadout(view, c);
    }
}

TEST(CursorView, FormatsInTheCLocaleWhateverTheUsersLocale) {
    // Declared first, so the view is built, updated and destroyed while the scope is still alive.
    const test::CommaLocaleScope locale;
    const bool comma = locale.comma();
    if (comma) {
        // The guard against the fault: plain printf now writes a decimal comma.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5");
    }
    CursorView view("%+.8g°");
    for (const auto& c : readoutCases) {
        SCOPED_TRACE(c.lat);
        view.setCursorValue(c.cursor);
        expectReadout(view, c);
    }
    // 1234567.5 has exactly eight significant digits, so it must come out without rounding,
    // exponent, comma or digit grouping.
    EXPECT_EQ(formatC("%+.8g", 1234567.5), "+1234567.5");
    // The skip comes last: the expectations above have already run, and a failure among them still
    // fails the test.
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma could be made; checked under QLocale only";
}

// The result has 502 characters, and the number after the long name shows that the end of the text
// survives.
TEST(CFormat, LongOutputIsNotCut) {
    const std::string name(500, 'x');
    EXPECT_EQ(formatC("%s|%d", name.c_str(), 7), name + "|7");
}

TEST(DropView, ShowsTheHint) {
    DropView view;
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Drop HEALPix file to load it..."));
    // One label with a picture is enough; the test does not care which.
    bool symbol = false;
    for (const QLabel* label : view.findChildren<QLabel*>())
        symbol = symbol || !label->pixmap().isNull();
    EXPECT_TRUE(symbol);
}

// The fresh id makes two entries different maps even when name and file are the same.
data::MapData entry(const std::string& name, const std::string& file) {
    data::MapData map;
    map.id = data::Uuid::make();
    map.name = name;
    map.file = file;
    return map;
}

TEST(NavigationList, ShowsOneRowPerMapWithNameAndFileVerbatim) {
    NavigationList list;
    EXPECT_EQ(list.rowCount(), 0);  // an empty sidebar
    // Holds a repeated name, and a name with a percent sign and tags that must be taken neither as
    // a format nor as markup.
    const std::vector<data::MapData> loaded = {entry("I_STOKES", "a.fits"), entry("100% <b>Q</b>", "a.fits"),
                                               entry("I_STOKES", "b.fits")};
    list.setLoaded(loaded);
    ASSERT_EQ(list.rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Stops here on a null row, which the next lines would dereference.
        ASSERT_NE(list.rowAt(i), nullptr);
        // The ids prove the order of the rows; the names cannot, as rows 0 and 2 share one.
        EXPECT_EQ(list.rowAt(i)->map().id, loaded[i].id);
        EXPECT_EQ(list.rowAt(i)->nameText().toStdString(), loaded[i].name);
        EXPECT_EQ(list.rowAt(i)->fileText().toStdString(), loaded[i].file);
    }
    // QLabel guesses the format by default and would show <b>Q</b> as a bold Q without its tags.
    for (const QLabel* label : list.rowAt(1)->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Two maps of the same name differ in their file line.
    EXPECT_EQ(list.rowAt(0)->nameText(), list.rowAt(2)->nameText());
    EXPECT_NE(list.rowAt(0)->fileText(), list.rowAt(2)->fileText());
}

// Lets pending layouts and geometry updates run.
using test::settle;

// A sidebar as the window has it: 160 points wide, shown, laid out.
struct Sidebar {
    // The width is fixed before show, and events run after it, so the viewport has its final width
    // before a test loads maps.
    Sidebar() {
        list.setFixedWidth(160);
        list.resize(160, 400);
        list.show();
        settle();
    }
    NavigationList list;
};

TEST(NavigationList, LongLinesAreElidedInTheMiddleWithinTheListsWidthAndShownWholeInTheTooltip) {
    const std::string longFile = "COM_CMB_IQU-smica_2048_R3.00_full_obs2024-01-01T12:00.fits";
    const std::string longName = "POLARISATION_ANGLE_OF_THE_SMOOTHED_MAP_IN_RADIANS";
    Sidebar sidebar;
    NavigationList& list = sidebar.list;
    const std::vector<data::MapData> loaded = {entry("I_STOKES", longFile), entry(longName, "b.fits"),
                                               entry("Q_STOKES", "short.fits")};
    list.setLoaded(loaded);
    settle();
    ASSERT_EQ(list.rowCount(), 3);

    EXPECT_EQ(list.width(), 160);
    // Both checks are needed: a scroll bar can be hidden while its range still lets the contents
    // move sideways.
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
    const QString ellipsis = QString::fromUtf8("\u2026");
    struct Line {
        int row;
        std::string whole;
        bool elided;
        bool name;  // the name line, else the file line
    };
    // Rows 0 and 1 pair a long line with a short one, so shortening one line must leave the other
    // whole.
    const Line lines[] = {{0, "I_STOKES", false, true}, {0, longFile, true, false}, {1, longName, true, true},
                          {1, "b.fits", false, false},  {2, "Q_STOKES", false, true}, {2, "short.fits", false, false}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.whole);
        const NavigationRow* row = list.rowAt(line.row);
        ASSERT_NE(row, nullptr);
        // right() is left plus width minus 1, so a row that fills the viewport from 0 ends at its
        // width minus 1.
        EXPECT_LE(row->geometry().right(), list.viewport()->width());
        const QString shown = line.name ? row->nameText() : row->fileText();
        const QString whole = QString::fromStdString(line.whole);
        if (!line.elided) {
            EXPECT_EQ(shown, whole);
        } else {
            EXPECT_TRUE(shown.contains(ellipsis)) << shown.toStdString();
            // Two non-empty parts mean a single ellipsis that is neither first nor last; they must
            // be the true beginning and end of the whole text.
            const QStringList ends = shown.split(ellipsis);
            ASSERT_EQ(ends.size(), 2);
            EXPECT_FALSE(ends[0].isEmpty());
            EXPECT_FALSE(ends[1].isEmpty());
            EXPECT_TRUE(whole.startsWith(ends[0]));
            EXPECT_TRUE(whole.endsWith(ends[1]));
        }
        // The label that shows the line is wide enough for it and lies inside the row.
        for (const QLabel* label : row->findChildren<QLabel*>()) {
            // The label is found by the text it shows, so the row's other labels are passed over.
            if (label->text() != shown)
                continue;
            // Measured with the label's own font, which need not be the same for both lines.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(shown));
            EXPECT_GE(label->geometry().left(), 0);
            EXPECT_LE(label->geometry().right(), row->width());
        }
        // The tooltip holds both lines whether or not they are shortened: row 2 gives Q_STOKES, a
        // newline and short.fits.
        const QString tooltip = QString::fromStdString(loaded[std::size_t(line.row)].name + "\n" +
                                                       loaded[std::size_t(line.row)].file);
        EXPECT_EQ(row->toolTip(), tooltip);
        EXPECT_EQ(list.item(line.row)->toolTip(), tooltip);  // the list shows it: the row lets the pointer through
    }

    // A wider list shows the long file name whole again.
    list.setFixedWidth(600);
    // No new setLoaded here: the list must restore the whole texts from what it already holds.
    settle();
    EXPECT_EQ(list.rowAt(0)->fileText().toStdString(), longFile);
    EXPECT_EQ(list.rowAt(1)->nameText().toStdString(), longName);
}

// setSelected is the way in from the window's state and the handler the way out; a report of a
// value just set would send it round again.
TEST(NavigationList, SelectionFollowsTheBindingAndReportsOnlyTheUsersChoice) {
    NavigationList list;
    std::vector<std::optional<data::Uuid>> reported;
    list.setSelectionHandler([&](std::optional<data::Uuid> id) { reported.push_back(id); });
    std::vector<data::MapData> loaded = {entry("I", "a.fits"), entry("Q", "a.fits")};
    list.setLoaded(loaded);
    list.setSelected(loaded[1].id);
    EXPECT_EQ(list.selectedId(), loaded[1].id);
    list.setSelected(data::Uuid::make());  // in no row: selects nothing
    EXPECT_EQ(list.selectedId(), std::nullopt);
    list.setSelected(loaded[0].id);
    // A second file appends rows and keeps the selection.
    loaded.push_back(entry("U", "b.fits"));
    list.setLoaded(loaded);
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.selectedId(), loaded[0].id);
    // By now setSelected has moved the selection to Q, to none and to I, and the list has been
    // reloaded once.
    EXPECT_TRUE(reported.empty());  // nothing echoed back

    list.setCurrentRow(2);  // the user picks the third row
    // back() on an empty vector is undefined, so a missing report has to stop the test.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported.back(), loaded[2].id);
    // Losing the selection is reported too, as an empty id.
    list.clearSelection();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported.back(), std::nullopt);
}

// The two lists share no id, so the selection must end instead of passing to the new map that now
// stands in row 0.
TEST(NavigationList, ADifferentListIsRebuilt) {
    NavigationList list;
    const std::vector<data::MapData> first = {entry("I", "a.fits"), entry("Q", "a.fits")};
    const std::vector<data::MapData> second = {entry("U", "c.fits")};
    list.setLoaded(first);
    list.setSelected(first[0].id);
    list.setLoaded(second);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.rowAt(0)->map().id, second[0].id);
    EXPECT_EQ(list.selectedId(), std::nullopt);
    list.setLoaded({});
    EXPECT_EQ(list.rowCount(), 0);
}

}  // namespace
}  // namespace orbelle::app
