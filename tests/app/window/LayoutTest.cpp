// The window's layout and update cycle: what shows for which state (analysis
// section, tool-row places, read-out, colour bar, overlays, drop hint, loading
// sheet), the change actions of the layout, coalesced updates, the key window,
// the drop target and the start-up tasks.
#include "tests/app/support/WindowFixture.h"
#include "tests/app/support/SettingsFixture.h"

#include "app/application/Appearance.h"
#include "app/window/Animation.h"
#include "app/window/ContentView.h"
#include "app/statistics/StatView.h"
#include "gpu/Device.h"
#include "render/ColorbarView.h"
#include "render/ProjectedView.h"

#include <QWindow>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace orbelle::app {
namespace {

using test::rampMap;
using test::settle;

// The views carry no meta-object of their own, so findChild cannot tell them apart.
template <typename T>
T* findView(const QWidget* root) {
    // Searches depth-wide through all descendants but not `root` itself, and returns the first
    // match. A null result means no such view exists in the tree, which the tests below use to
    // check that a view is gone.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* view = dynamic_cast<T*>(w))
            return view;
    return nullptr;
}

class LayoutTest : public test::OneWindow {};

// The costs 10, 20 and 30 add up to 60, so progress runs 10/60, 30/60, 60/60. Reaching the total
// is an event of its own: the update that sees it sets both counters back to zero and hides the
// section, so the next batch starts from a fresh count.
TEST_F(LayoutTest, AnalysisSectionFollowsTheCountersAndEndsAtOne) {
    QWidget* section = child("analysisSection");
    auto* bar = child<QProgressBar>("analysisProgress");
    ASSERT_NE(section, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(section->isVisible());
    EXPECT_EQ(child<QLabel>("analysisText")->text(), "Analyzing Data...");

    // Three maps of costs 10, 20 and 30, completed in that order.
    view->write().scheduled = 60;
    flush();
    EXPECT_TRUE(section->isVisible());
    EXPECT_EQ(bar->value(), 0);
    // The bar's resolution is read from the bar itself, so the expectations hold for any maximum.
    // With a maximum of 1000, for instance, one sixth would be expected as 167 and one half as
    // 500.
    const double steps = bar->maximum();

    view->write().completed += 10;
    flush();
    EXPECT_DOUBLE_EQ(view->progress(), 1.0 / 6);
    EXPECT_EQ(bar->value(), std::lround(steps / 6));
    view->write().completed += 20;
    flush();
    EXPECT_DOUBLE_EQ(view->progress(), 0.5);
    EXPECT_EQ(bar->value(), std::lround(steps / 2));
    EXPECT_TRUE(section->isVisible());

    view->write().completed += 30;
    flush();
    EXPECT_EQ(state().scheduled, 0);
    EXPECT_EQ(state().completed, 0);
    EXPECT_FALSE(section->isVisible());

    // A count already complete when the section first shows still ends it.
    view->write().scheduled = 30;
    // Both writes come before a single flush, so no update ever sees a partly done count. Ending
    // the section must therefore depend on the counters' values, not on having watched them grow.
    view->write().completed = 30;
    flush();
    EXPECT_EQ(state().scheduled, 0);
    EXPECT_EQ(state().completed, 0);
    EXPECT_FALSE(section->isVisible());
}

TEST_F(LayoutTest, ColorBarHeightIsAThirtiethOfOneAndAHalfPaneWidths) {
    // 1000 * 1.5 / 30 = 50 and 780 * 1.5 / 30 = 39. Both are whole numbers, so the widget heights
    // checked below leave no doubt about rounding.
    EXPECT_DOUBLE_EQ(ContentView::colorbarHeight(1000), 50);
    EXPECT_DOUBLE_EQ(ContentView::colorbarHeight(780), 39);

    view->write().colorbar = true;
    flush();
    auto* bar = findView<render::ColorbarView>(view);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(state().barview, bar);
    EXPECT_TRUE(child("rangeRow")->isVisible());

    QWidget* pane = child("detailPane");
    // The layout decides the pane's width, so it can only be set through the window. Whatever the
    // window needs beside the pane is measured once and added to each wanted width; the assertion
    // in the loop stops the test if the pane did not get exactly that width.
    const int besidePane = view->width() - pane->width();
    for (const int width : {1000, 780}) {
        SCOPED_TRACE(width);
        view->resize(width + besidePane, 800);
        flush();
        ASSERT_EQ(pane->width(), width);
        EXPECT_EQ(bar->height(), std::lround(ContentView::colorbarHeight(width)));
        EXPECT_EQ(bar->width(), width);
    }
}

TEST_F(LayoutTest, ColorBarViewIsMadeEachTimeTheBarIsShown) {
    EXPECT_EQ(findView<render::ColorbarView>(view), nullptr);
    view->write().colorbar = true;
    flush();
    ASSERT_NE(state().barview, nullptr);
    // Later updates keep the same view.
    render::ColorbarView* first = state().barview;
    // A change unrelated to the bar's visibility forces another update, which must reuse the view
    // instead of building a second one.
    view->write().colorscheme = data::ColorScheme::hot;
    flush();
    EXPECT_EQ(state().barview, first);

    view->write().colorbar = false;
    flush();
    // The pointer in the state and the widget in the tree have to go together. If only the widget
    // went, the state would hold a dangling pointer; if only the pointer were cleared, the old
    // view would remain as a child and a second one would join it on the next show.
    EXPECT_EQ(state().barview, nullptr);
    EXPECT_EQ(findView<render::ColorbarView>(view), nullptr);
    EXPECT_FALSE(child("rangeRow")->isVisible());

    view->write().colorbar = true;
    flush();
    // The new view is not compared with `first`: that object is gone, and the allocator may hand
    // out the same address again.
    ASSERT_NE(state().barview, nullptr);
    EXPECT_EQ(findView<render::ColorbarView>(view), state().barview);
}

// The overlay over a shown map: its 99.73 % button sets the colour range from the map's
// quantiles, which recolours the map.
TEST_F(LayoutTest, StatisticsOverlayRangeButtonRecoloursTheMap) {
    view->write().colorbar = false;
    const data::CpuMapRef map = rampMap();
    // The samples have to exist before the map is shown. A ramp map that has not been indexed has
    // none, and the update would then close the statistics overlay instead of opening it.
    map->index();
    ASSERT_NE(map->cdf(), nullptr);
    test::putMaps(*view, {test::mapEntry(map)});
    view->write().overlay = ShowOverlay::statview;
    flush();
    ASSERT_TRUE(child("statOverlay")->isVisible());
    auto* stat = child<StatView>("statView");
    EXPECT_EQ(stat->cdf(), map->cdf());
    EXPECT_EQ(state().rangemin, 0);
    EXPECT_EQ(state().rangemax, 191);

    // Takes a byte copy of the map's texture. The wait comes first because GPU work may still be
    // writing to that memory, and the copy is needed because a recolouring may reuse the same
    // storage, which would make "before" and "after" equal. The texture is asked for anew on each
    // call in case the map has replaced it.
    const auto texture = [&] {
        gpu::Device::systemDefault()->waitUntilIdle();
        const gpu::TextureRef t = map->texture();
        const auto* bytes = reinterpret_cast<const unsigned char*>(t->texelPointer(0, 0, 0));
        return std::vector<unsigned char>(bytes, bytes + t->allocatedSize());
    };
    const auto before = texture();
    stat->rangeButtons()[2]->click();
    flush();
    EXPECT_DOUBLE_EQ(state().rangemin, StatView::quantile(map->cdf(), StatView::range9973[0]));
    EXPECT_DOUBLE_EQ(state().rangemax, StatView::quantile(map->cdf(), StatView::range9973[1]));
    // The lower bound must have left its old value 0, which shows that the click had an effect.
    // The upper one may still equal the largest sample, 191, so it is only checked not to exceed
    // it.
    EXPECT_GT(state().rangemin, 0);
    EXPECT_LE(state().rangemax, 191);
    EXPECT_NE(texture(), before);
    // The new range also has to travel back from the state to the overlay that set it.
    EXPECT_EQ(stat->rangemin(), state().rangemin);
}

// An animated step slides the row in and out over the default animation's time; an
// unanimated one (and any step while animations are off) shows the end state at once.
TEST_F(LayoutTest, AnimatedStepsSlideRowsAndFadeOverlays) {
    animation::setEnabled(true);
    // Runs the event loop until `done` holds, for at most a few seconds on a busy machine.
    const auto runUntil = [](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        // Each pass handles events for at most 10 ms, so the condition is looked at often and the
        // 5 s limit is kept closely. The condition is evaluated once more on return, so it also
        // counts if it came true in the last pass.
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    QWidget* row = child("projectionRow");
    view->animate([&] { view->write().toolbar = ShowToolbar::projection; });
    flush();
    EXPECT_TRUE(row->isVisible());
    // Right after the flush the slide has only begun: the row is already visible, but its maximum
    // height holds it below its natural height.
    EXPECT_LT(row->maximumHeight(), row->sizeHint().height());
    // QWIDGETSIZE_MAX is Qt's value for "no limit". Its return marks the end of the slide and lets
    // the layout size the row freely again.
    EXPECT_TRUE(runUntil([&] { return row->maximumHeight() == QWIDGETSIZE_MAX; }));
    EXPECT_TRUE(row->isVisible());

    view->animate([&] { view->write().toolbar = ShowToolbar::none; });
    flush();
    EXPECT_TRUE(row->isVisible());  // still sliding out
    EXPECT_TRUE(runUntil([&] { return !row->isVisible(); }));
    // The limit has to be lifted on the hidden row too. If the slide's last small height stayed in
    // place, a later show without animation would present a squashed row.
    EXPECT_EQ(row->maximumHeight(), QWIDGETSIZE_MAX);

    // Written outside animate() while animations are on: only steps wrapped in animate() slide, so
    // this row has its full height after one flush.
    view->write().toolbar = ShowToolbar::color;
    flush();
    EXPECT_TRUE(child("colorRow")->isVisible());
    EXPECT_EQ(child("colorRow")->maximumHeight(), QWIDGETSIZE_MAX);

    view->write().info = "SIMPLE  =                    T";
    view->animate([&] { view->write().overlay = ShowOverlay::infoview; });
    flush();
    // The fade runs through a graphics effect on the overlay container. The effect exists only
    // while the fade lasts, so its removal is the sign that the fade is over.
    EXPECT_NE(child("overlays")->graphicsEffect(), nullptr);
    EXPECT_TRUE(runUntil([&] { return child("overlays")->graphicsEffect() == nullptr; }));
    EXPECT_TRUE(child("overlays")->isVisible());
    // The switch is global and would otherwise stay on for the tests that follow, which expect the
    // end state right after a flush.
    animation::setEnabled(false);
}

TEST_F(LayoutTest, StatisticsOverlayClosesWhenTheSamplesGo) {
    const auto samples = std::make_shared<const data::Samples>(data::Samples{1, 2, 3});
    view->write().cdf = samples;
    view->write().overlay = ShowOverlay::statview;
    flush();
    EXPECT_TRUE(child("statOverlay")->isVisible());
    EXPECT_FALSE(child("infoOverlay")->isVisible());

    // Replacing the samples with others is not the same as losing them: the overlay stays open as
    // long as there are some.
    view->write().cdf = std::make_shared<const data::Samples>(data::Samples{4, 5});
    flush();
    EXPECT_EQ(state().overlay, ShowOverlay::statview);

    // A map without samples yet is shown: the overlay goes.
    const data::CpuMapRef map = rampMap();
    // index() has not been called on this map, so it brings no samples. Showing it clears the
    // samples in the state, and that in turn closes the overlay.
    test::putMaps(*view, {test::mapEntry(map)});
    flush();
    EXPECT_EQ(state().cdf, nullptr);
    EXPECT_EQ(state().overlay, ShowOverlay::none);
    EXPECT_FALSE(child("statOverlay")->isVisible());

    // The info overlay does not follow the samples.
    view->write().cdf = samples;
    view->write().overlay = ShowOverlay::infoview;
    flush();
    view->write().cdf = nullptr;
    flush();
    EXPECT_EQ(state().overlay, ShowOverlay::infoview);
}

TEST_F(LayoutTest, InfoOverlayShowsTheHeaderVerbatimInAMonospacedFont) {
    view->write().overlay = ShowOverlay::infoview;
    flush();
    auto* text = child<QLabel>("infoText");
    EXPECT_TRUE(child("infoOverlay")->isVisible());
    EXPECT_EQ(text->text(), "");  // info absent: an empty panel

    // The percent sign, the markup and the line breaks would each be altered by a formatting or
    // rich-text step somewhere on the way to the label.
    const std::string header = "SIMPLE  =                    T / 100% <b>conforming</b>\nEND\n";
    view->write().info = header;
    flush();
    EXPECT_EQ(text->text().toStdString(), header);
    // Needed besides the text comparison: QLabel::text() returns the source string even when the
    // label renders it as rich text, so only the format proves that "<b>" is shown as characters.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    const QFontMetrics metrics(text->font());
    // In a proportional font the narrow "i" and the wide "W" differ in advance; equal advances
    // mean a fixed pitch.
    EXPECT_EQ(metrics.horizontalAdvance("i"), metrics.horizontalAdvance("W"));
    EXPECT_EQ(text->font().pixelSize(), 13);
    EXPECT_EQ(text->width(), child("detailPane")->width());  // two lines need no scroll bar

    // The text keeps the panel's padding from the pane's edges.
    QWidget* panel = child("infoOverlay");
    QImage image(panel->size(), QImage::Format_RGB32);
    image.fill(Qt::gray);
    // DrawChildren alone leaves out the window background, so the grey fill stays as the backdrop
    // under the translucent panel.
    panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Sampled 5 pixels from the bottom right corner, away from the text, to learn the panel's
    // colour as blended with the backdrop.
    const QColor ground = image.pixelColor(image.width() - 5, image.height() - 5);
    int left = image.width(), top = image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The summed channel difference has to exceed 150, so faint edge pixels do not count
            // as text. On a ground of (100, 100, 100), a pixel of (160, 160, 160) differs by 180
            // and counts, while (140, 140, 140) differs by 120 and does not.
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                    std::abs(c.blue() - ground.blue()) > 150) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    // `left` starts at the image width, so if no text pixel were found this check would fail,
    // where the two lower bounds alone would pass.
    EXPECT_LT(left, 40);  // the text was found
    EXPECT_GE(left, 10);
    EXPECT_GE(top, 10);

    view->write().overlay = ShowOverlay::none;
    flush();
    EXPECT_FALSE(child("overlays")->isVisible());
}

// The drawn symbol follows the appearance: after dark to light its strokes are in the
// light palette's text colour, not the dark one's.
TEST_F(LayoutTest, DropHintSymbolIsDrawnInTheCurrentPalette) {
    // An icon supplied by a theme has its own colours, so the palette says nothing about its
    // pixels.
    if (!QIcon::fromTheme(QStringLiteral("document-import")).isNull())
        GTEST_SKIP() << "the icon theme draws this symbol";
    // Counts nearly opaque pixels within 8 steps of the colour in every channel. The alpha limit
    // leaves out the half-transparent edges of antialiased strokes.
    const auto strokes = [&](const QColor& colour) {
        const QImage image = child<QLabel>("dropSymbol")->pixmap().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200 && std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 &&
                    std::abs(c.blue() - colour.blue()) < 8)
                    ++count;
            }
        return count;
    };
    setApplicationAppearance(data::Appearance::dark);
    settle();
    const QColor darkText = QApplication::palette().color(QPalette::WindowText);
    EXPECT_GT(strokes(darkText), 50);
    setApplicationAppearance(data::Appearance::light);
    settle();
    const QColor lightText = QApplication::palette().color(QPalette::WindowText);
    // The two text colours must lie far apart. Otherwise one stroke pixel could match both, and
    // the zero count for the dark palette's colour below would mean nothing.
    ASSERT_GT(std::abs(lightText.lightness() - darkText.lightness()), 100);
    EXPECT_GT(strokes(lightText), 50);
    EXPECT_EQ(strokes(darkText), 0);
    // The appearance belongs to the whole application, not to this window, so it is put back for
    // the tests that follow.
    setApplicationAppearance(data::Appearance::system);
}

// WCAG's contrast ratio of two opaque colours, from their relative luminances.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB encoding, which is linear near black and a power curve above. The three
        // weights below add up to 1, so white has luminance 1.
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Both overlays lie on the same translucent material: what is beneath shows through,
// and text in the palette's text colour keeps a contrast of at least 7:1 over any
// colour beneath, black and white included, in either appearance.
TEST_F(LayoutTest, OverlayMaterialShowsTheMapAndKeepsTextReadable) {
    struct Case {
        const char* name;
        ShowOverlay overlay;
        const char* panel;
        data::Appearance appearance;
    };
    const Case cases[] = {
        {"statistics, light", ShowOverlay::statview, "statOverlay", data::Appearance::light},
        {"statistics, dark", ShowOverlay::statview, "statOverlay", data::Appearance::dark},
        {"info, light", ShowOverlay::infoview, "infoOverlay", data::Appearance::light},
        {"info, dark", ShowOverlay::infoview, "infoOverlay", data::Appearance::dark},
    };
    // Both contents are set before the loop: without samples the statistics overlay would be
    // closed by the update, and without info the panel would be empty.
    view->write().cdf = std::make_shared<const data::Samples>(data::Samples{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    view->write().info = "SIMPLE  =                    T";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setApplicationAppearance(c.appearance);
        // The new palette has to reach the widgets before the panel is drawn and before its text
        // colour is read below.
        settle();
        view->write().overlay = c.overlay;
        flush();
        QWidget* panel = child(c.panel);
        ASSERT_TRUE(panel->isVisible());
        // The panel drawn over a backdrop, at a place without text or controls.
        const auto over = [&](const QColor& backdrop) {
            QImage image(panel->size(), QImage::Format_RGB32);
            image.fill(backdrop);
            panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image.pixelColor(image.width() - 5, image.height() - 5);
        };
        // Black and white are the two extremes. With plain alpha blending every other backdrop
        // gives channel values between these two results, so testing the ends covers the colours
        // between them.
        const QColor onBlack = over(Qt::black);
        const QColor onWhite = over(Qt::white);
        // An opaque panel would give the same colour over both backdrops, a difference of 0.
        EXPECT_GT(onWhite.lightness() - onBlack.lightness(), 5);
        const QColor text = QApplication::palette().color(QPalette::WindowText);
        EXPECT_GE(contrast(text, onBlack), 7) << onBlack.name().toStdString();
        EXPECT_GE(contrast(text, onWhite), 7) << onWhite.name().toStdString();
    }
    setApplicationAppearance(data::Appearance::system);
}

TEST_F(LayoutTest, DropHintShowsAboveEverythingWhileAFileDragHovers) {
    view->write().overlay = ShowOverlay::infoview;
    flush();
    QWidget* hint = child("dropLayer");
    QWidget* pane = child("detailPane");
    EXPECT_FALSE(hint->isVisible());

    // The events keep only a pointer to the mime data, so it has to outlive `enter`, which is sent
    // a second time further down.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/map.fits")});
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    flush();
    EXPECT_TRUE(state().targeted);
    EXPECT_TRUE(hint->isVisible());
    // childAt() returns the deepest visible child at the point, which may be the layer itself or
    // something inside it. Either one shows that nothing lies above the hint, not even the open
    // info overlay.
    QWidget* front = pane->childAt(pane->rect().center());
    EXPECT_TRUE(front == hint || hint->isAncestorOf(front));

    QDragLeaveEvent leave;
    QApplication::sendEvent(view, &leave);
    flush();
    EXPECT_FALSE(state().targeted);
    EXPECT_FALSE(hint->isVisible());

    // Drags without a local file are refused and show nothing.
    QMimeData text;
    text.setText("not a file");
    QMimeData remote;
    // Having a URL is not enough: this one names a file of the right type, but it is not a local
    // one.
    remote.setUrls({QUrl("https://example.org/map.fits")});
    for (QMimeData* mime : {&text, &remote}) {
        QDragEnterEvent refused(QPoint(400, 300), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &refused);
        EXPECT_FALSE(refused.isAccepted());
        flush();
        EXPECT_FALSE(state().targeted);
    }

    // A drop ends the hover.
    QApplication::sendEvent(view, &enter);
    flush();
    QMimeData other;
    // The dropped path does not exist, so the hover must end whether or not the file can be
    // opened.
    other.setUrls({QUrl::fromLocalFile("/nonexistent/notes.txt")});
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    flush();
    EXPECT_FALSE(state().targeted);
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(LayoutTest, LoadingSheetStaysWhileLoading) {
    auto* sheet = child<QDialog>("loadingSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->isVisible());
    view->write().loading = true;
    flush();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->findChild<QLabel*>("loadingText")->text(), "Loading file...");
    auto* indicator = sheet->findChild<QProgressBar*>("loadingIndicator");
    // Qt draws a busy indicator instead of a percentage when a progress bar has an empty range of
    // 0 to 0.
    EXPECT_EQ(indicator->minimum(), indicator->maximum());  // indeterminate
    // With no button in the sheet, the user has no control to dismiss it with; the loading flag
    // alone decides.
    EXPECT_TRUE(sheet->findChildren<QAbstractButton*>().isEmpty());
    const QMargins margins = sheet->layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(20, 20, 20, 20));
    EXPECT_EQ(sheet->layout()->spacing(), 10);

    // Neither Esc nor a close request dismisses it.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // By default QDialog closes on Esc and hides on close(), so the sheet has to turn down both.
    // The flag is checked as well, since lowering it would end the sheet by another route.
    QApplication::sendEvent(sheet, &esc);
    sheet->close();
    settle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(state().loading);

    view->write().loading = false;
    flush();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(LayoutTest, KeyWindowIsTheActiveWindowHoldingTheMapViewWithoutASheet) {
    ASSERT_NE(state().mapview, nullptr);
    EXPECT_EQ(view->window(), view);
    view->activateWindow();
    // activateWindow() is only a request that the platform may delay or ignore. Setting the active
    // window directly makes the test independent of that, and the assertion after settle()
    // confirms it.
    QApplication::setActiveWindow(view);
    settle();
    ASSERT_EQ(QApplication::activeWindow(), view);
    EXPECT_TRUE(view->isKeyWindow());

    // The sheet alone takes the key status away, although the window itself has not been closed or
    // hidden.
    view->write().loading = true;
    flush();
    EXPECT_FALSE(view->isKeyWindow());
    view->write().loading = false;
    flush();
    // Activation need not return by itself once the sheet is hidden, so it is set again.
    QApplication::setActiveWindow(view);
    settle();
    EXPECT_TRUE(view->isKeyWindow());

    // The export request: taken up (and lowered) by the key window only.
    view->askToSave().set(true);
    flush();
    EXPECT_FALSE(view->askToSave().value());

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    settle();
    EXPECT_FALSE(view->isKeyWindow());
    // The request is raised while another window is active. It has to survive this window's
    // update, since lowering it here would take it from the window it is meant for.
    view->askToSave().set(true);
    flush();
    EXPECT_TRUE(view->askToSave().value());
    view->askToSave().set(false);
}

// Uses no fixture: the window is built here and never shown, so what the constructor does can be
// told apart from what waits for the event loop or for the first show.
TEST(LayoutWindowTest, NewWindowHasItsSizeTitleToolbarAndNoMapViewYet) {
    ContentView view(std::make_shared<SharedFlag>(), std::make_shared<SharedFlag>());
    const auto* toolbar = view.findChild<QToolBar*>("mainToolbar");
    ASSERT_NE(toolbar, nullptr);
    // The minimum is the content's; the toolbar (and a menu bar) come on top of it.
    EXPECT_EQ(view.centralWidget()->minimumSize(), QSize(940, 600));
    EXPECT_GE(view.minimumSizeHint().width(), 940);
    EXPECT_GE(view.minimumSizeHint().height(), 600 + toolbar->sizeHint().height());
    EXPECT_EQ(view.size(), QSize(1280, 800));
    EXPECT_EQ(view.windowTitle(), "Orbelle");
    EXPECT_TRUE(view.acceptDrops());
    // The view is published on a later turn of the event loop.
    EXPECT_EQ(view.state().mapview, nullptr);
    // This is ContentView's own window(): QWidget::window() would return the widget itself, never
    // null. It stays null until the view has been published, and isKeyWindow() is false until
    // then.
    EXPECT_EQ(view.window(), nullptr);
    EXPECT_FALSE(view.isKeyWindow());
    // With nothing scheduled there is no ratio to report. The result needs isnan(), because a NaN
    // compares unequal even to itself.
    EXPECT_TRUE(std::isnan(view.progress()));
    settle();
    EXPECT_EQ(view.state().mapview, findView<render::ProjectedView>(&view));
    // Not shown: the start-up tasks have not run.
    EXPECT_EQ(view.state().observers, nullptr);
    EXPECT_FALSE(view.state().spin);
}

TEST_F(LayoutTest, TitleToolRowsAndReadoutFollowTheState) {
    view->write().title = "I_STOKES[map.fits]";
    flush();
    EXPECT_EQ(view->windowTitle(), "I_STOKES[map.fits]");

    const std::pair<ShowToolbar, const char*> rows[] = {
        {ShowToolbar::projection, "projectionRow"}, {ShowToolbar::orientation, "orientationRow"},
        {ShowToolbar::color, "colorRow"},           {ShowToolbar::transform, "transformRow"},
        {ShowToolbar::lighting, "lightingRow"},
    };
    // The rows are switched directly from one to the next, without `none` in between. The inner
    // loop looks at every row each time, so it also catches a previous row that stays open.
    for (const auto& [toolbar, name] : rows) {
        SCOPED_TRACE(name);
        view->write().toolbar = toolbar;
        flush();
        for (const auto& [other, otherName] : rows)
            EXPECT_EQ(child(otherName)->isVisible(), other == toolbar) << otherName;
    }

    QWidget* readout = child("cursorView");
    EXPECT_FALSE(readout->isVisible());
    view->write().cursor = Cursor{true, 12.5, -45, 1234, 1.5};
    flush();
    EXPECT_TRUE(readout->isVisible());
    // One row along the top of the map area, as wide as it: the angles at the leading
    // edge, the pixel and value at the trailing edge.
    EXPECT_EQ(readout->geometry(), QRect(0, 0, child("mapArea")->width(), readout->height()));
    QLabel* lat = nullptr;
    QLabel* val = nullptr;
    for (QLabel* label : readout->findChildren<QLabel*>()) {
        if (label->text() == "Lat:")
            lat = label;
        if (label->text() == "Val:")
            val = label;
    }
    ASSERT_TRUE(lat && val);
    EXPECT_LT(lat->geometry().right(), readout->width() / 4);
    EXPECT_GT(val->geometry().left(), readout->width() / 2);
    // Pointer input over the panel goes to the map view under it, which keeps the read-out going.
    QWidget* under = child("mapArea")->childAt(readout->geometry().center());
    EXPECT_NE(under, nullptr);
    EXPECT_EQ(under, findView<render::ProjectedView>(view));
    // Only the hover flag changes; the last coordinates and value stay in the cursor, so
    // visibility must follow the flag alone.
    view->write().cursor.hover = false;
    flush();
    EXPECT_FALSE(readout->isVisible());
}

TEST_F(LayoutTest, TitlesShowTheModifiedMarkerTextAsWritten) {
    // Qt takes "[*]" in a window title for the modified marker; a file name may hold it.
    view->show();
    // The native window is what has to be checked: windowTitle() returns the string as it was set,
    // and Qt resolves the marker only when it passes the title on to the platform window.
    ASSERT_NE(view->windowHandle(), nullptr);
    // Qt reads a doubled "[*][*]" as one literal "[*]" and drops a single one. The titles cover a
    // lone marker, two in a row, one with an extra bracket before it, an incomplete one and
    // several in one title, so each run has to be escaped as a whole.
    for (const char* title : {"I_STOKES[[*].fits]", "I_STOKES[a[*][*]b.fits]", "I_STOKES[x[*.fits]",
                              "I_STOKES[*].fits]", "[*]I[[*]]"}) {
        view->write().title = title;
        flush();
        EXPECT_EQ(view->windowHandle()->title(), QString(title));
    }
}

TEST_F(LayoutTest, ViewpointEditsFreeTheOrientationOnlyUnderTheOrientationRow) {
    view->write().orientation = data::Orientation::equator;
    view->write().toolbar = ShowToolbar::projection;
    flush();
    view->write().latitude = 30;
    flush();
    EXPECT_EQ(state().orientation, data::Orientation::equator);

    view->write().toolbar = ShowToolbar::orientation;
    // The row is opened in an update of its own, so the latitude is the only thing that changes in
    // the next one.
    flush();
    // A different value from the 30 already set; writing 30 again would be no change and could not
    // free the orientation.
    view->write().latitude = 31;
    flush();
    EXPECT_EQ(state().orientation, data::Orientation::free);
}

TEST_F(LayoutTest, WritesAreCoalescedIntoOneUpdate) {
    int updates = 0;
    // Counts finished updates, not writes. The three writes below happen within one turn of the
    // event loop, two of them to the same field, and must end in one signal carrying the last
    // value.
    QObject::connect(view, &ContentView::updated, [&] { ++updates; });
    view->write().magnification = 1;
    view->write().magnification = 2;
    view->write().bgcolor = Qt::black;
    settle();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(state().magnification, 2);
}

// NaN is unequal to itself, so a plain comparison of old and new parameters would see a change in
// every update and recompute the map each time.
TEST_F(LayoutTest, TheSameNaNWrittenAgainIsNoChange) {
    const data::CpuMapRef map = rampMap();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    test::putMaps(*view, {test::mapEntry(map)});
    view->write().transform = data::DataTransform::log;
    flush();
    view->write().mu = nan;
    flush();
    const data::MapRef output = state().map;
    // With a transform set, the shown map is a separate output, not the input. That output's data
    // is what a new pass would replace.
    ASSERT_NE(output, map);
    const data::DataRef values = output->data();
    ASSERT_NE(values, nullptr);
    EXPECT_TRUE(std::isnan((*values)[0]));

    int updates = 0;
    QObject::connect(view, &ContentView::updated, [&] { ++updates; });
    view->write().mu = nan;
    flush();
    // The write itself still leads to an update; only the costly recomputation is left out.
    EXPECT_EQ(updates, 1);
    // Compares which data object the output holds, not its contents, so even a new pass with
    // identical results would be noticed.
    EXPECT_EQ(output->data(), values);  // no new pass
}

TEST_F(LayoutTest, StartUpTasksRunOnceWhenTheWindowIsFirstShown) {
    ASSERT_NE(state().observers, nullptr);
    EXPECT_TRUE(state().spin);
    // Holding a reference keeps the first object alive, so a second set of observers could not
    // turn up at the same address and pass for it.
    const std::shared_ptr<Observers> observers = state().observers;
    // Hiding and showing again delivers a second show event, which must not start the tasks anew.
    view->hide();
    view->show();
    flush();
    EXPECT_EQ(state().observers, observers);
}

}  // namespace
}  // namespace orbelle::app
