// The export picture and the drag-out pictures: their sizes, the layout of the picture's
// rows (label strip, bar band, map), the label strip's text, the annotation, the export
// sheet's choices and rules, and the export flow's writes, failed ones included.
#include "tests/app/support/WindowFixture.h"
#include "tests/app/support/SettingsFixture.h"

#include "app/window/Animation.h"
#include "app/window/ContentView.h"
#include "app/export/ExportPicture.h"
#include "app/export/ExportView.h"
#include "app/files/FileServices.h"
#include "app/export/ReplacingWrite.h"
#include "app/application/OrbelleApp.h"
#include "app/controls/WindowMessage.h"
#include "app/controls/Sheet.h"
#include "gpu/Device.h"
#include "render/ColorTables.h"
#include "render/ColorbarView.h"
#include "render/ProjectedView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orbelle::app {
namespace {

using data::DataTransform;
using data::Projection;

using test::settle;

// --- sizes ---------------------------------------------------------------------------

TEST(ExportSizesTest, PictureAndDragOutSizes) {
    enum Kind { exportPicture, mapDrag, barDrag };
    struct Case {
        Kind kind;
        Projection projection;
        std::int64_t width;  // export width, or the dragged area's width in points
        std::int64_t oversampling;
        bool bar, range;
        std::uint64_t fullWidth, fullHeight;  // T (export) or the picture (drag)
        std::uint64_t outWidth, outHeight;    // the returned picture (export)
    };
    const Case cases[] = {
        {exportPicture, Projection::mollweide, 1920, 2, false, false, 3840, 1920, 1920, 960},
        {exportPicture, Projection::mollweide, 1920, 2, true, false, 3840, 2176, 1920, 1088},
        {exportPicture, Projection::mollweide, 1920, 2, true, true, 3840, 2304, 1920, 1152},
        // 3840 × (π/2) / π is 1919.9999999999998.
        {exportPicture, Projection::cylindrical, 1920, 2, false, false, 3840, 1919, 1920, 959},
        {exportPicture, Projection::werner, 1920, 2, false, false, 3840, 3855, 1920, 1927},
        // Oversampling 1: T itself.
        {exportPicture, Projection::mollweide, 1920, 1, true, false, 1920, 1088, 1920, 1088},
        // The data range without the bar counts for nothing.
        {exportPicture, Projection::mollweide, 1920, 2, false, true, 3840, 1920, 1920, 960},
        {exportPicture, Projection::werner, 16384, 1, false, false, 16384, 16448, 16384, 16448},
        {exportPicture, Projection::hammer, 1000, 3, false, false, 3000, 1500, 1000, 500},
        {exportPicture, Projection::mollweide, 0, 2, true, true, 0, 0, 0, 0},
        {mapDrag, Projection::mollweide, 800, 1, false, false, 800, 400, 0, 0},
        {mapDrag, Projection::lambert, 800, 1, false, false, 800, 800, 0, 0},
        {mapDrag, Projection::werner, 800, 1, false, false, 800, 803, 0, 0},
        {mapDrag, Projection::mercator, 800, 1, false, false, 800, 509, 0, 0},
        {mapDrag, Projection::cylindrical, 1000, 1, false, false, 1000, 499, 0, 0},
        {barDrag, Projection::mollweide, 800, 1, false, false, 800, 26, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " projection " << data::title(c.projection)
                                        << " width " << c.width << " x" << c.oversampling << " bar " << c.bar
                                        << " range " << c.range);
        if (c.kind == exportPicture) {
            const auto s = exportSizes(c.projection, c.width, c.oversampling, c.bar, c.range);
            ASSERT_TRUE(s);
            EXPECT_EQ(std::uint64_t(s->W), c.fullWidth);
            EXPECT_EQ(s->rows, c.fullHeight);
            EXPECT_EQ(s->outWidth, c.outWidth);
            EXPECT_EQ(s->outHeight, c.outHeight);
        } else {
            const auto s = c.kind == mapDrag ? mapPictureSize(c.projection, double(c.width))
                                             : colorbarPictureSize(double(c.width));
            ASSERT_TRUE(s);
            EXPECT_EQ(s->width, c.fullWidth);
            EXPECT_EQ(s->height, c.fullHeight);
        }
    }
    // With the bar and W below 30 the strip and the bar band have no rows.
    EXPECT_EQ(exportSizes(Projection::mollweide, 29, 1, true, true)->bi, 0u);
    // A factor below 1 or a product beyond 64 bits is no picture (never a division by 0).
    EXPECT_FALSE(exportSizes(Projection::mollweide, 1920, 0, false, false));
    EXPECT_FALSE(exportSizes(Projection::mollweide, std::int64_t(1) << 62, 4, false, false));
    EXPECT_FALSE(exportSizes(Projection::mollweide, -1, 1, false, false));
}

TEST(AnnotationTextTest, TransformTitlesInLowerCase) {
    const std::string typed = "TEMPERATURE [μK]";
    struct Case {
        bool on;
        DataTransform transform;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {false, DataTransform::log, std::nullopt},
        {true, DataTransform::none, typed},
        {true, DataTransform::log, typed + " (log scale)"},
        {true, DataTransform::asinh, typed + " (arcsinh scale)"},
        {true, DataTransform::atan, typed + " (arctan scale)"},
        {true, DataTransform::tanh, typed + " (tanh scale)"},
        {true, DataTransform::equalize, typed + " (equalized scale)"},
        {true, DataTransform::normalize, typed + " (normalized scale)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(data::title(c.transform));
        EXPECT_EQ(annotationText(c.on, typed, c.transform), c.text);
    }
}

// --- the label strip -----------------------------------------------------------------

struct Ink {
    int minRow = 1 << 30, maxRow = -1;
    long count = 0;
};
// Where the text colour (dark, opaque enough) lies in columns [x0, x1) of a strip.
Ink inkIn(const gpu::Texture& t, std::uint64_t rows, std::uint64_t x0, std::uint64_t x1,
          std::vector<long>* perRow = nullptr) {
    Ink ink;
    if (perRow)
        perRow->assign(rows, 0);
    for (std::uint64_t y = 0; y < rows; ++y)
        for (std::uint64_t x = x0; x < x1; ++x) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(t.texelPointer(x, y, 0));
            if (p[3] > 128 && p[0] < 80 && p[1] < 80 && p[2] < 80) {
                ++ink.count;
                ink.minRow = std::min(ink.minRow, int(y));
                ink.maxRow = std::max(ink.maxRow, int(y));
                if (perRow)
                    ++(*perRow)[y];
            }
        }
    return ink;
}

gpu::TextureRef stripTexture(std::uint64_t width, std::uint64_t height) {
    auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::rgba8Unorm, width, height, false);
    gpu::TextureRef t = gpu::Device::systemDefault()->newTextureWithDescriptor(d);
    std::vector<std::uint8_t> red(width * height * 4);
    for (std::size_t i = 0; i < red.size(); i += 4)
        red[i] = red[i + 3] = 255;
    t->replaceRegion(gpu::Region::make2D(0, 0, width, height), 0, red.data(), width * 4);
    return t;
}

TEST(DrawRangeLabelsTest, ValuesAtTheSidesAnnotationCentredUprightAsWritten) {
    const std::uint64_t width = 900, a = 40;
    const gpu::TextureRef t = stripTexture(width, a + 10);
    drawRangeLabels(*t, std::int64_t(a), "%+.6g", std::string("TTTTTT"), -1.5, 2.25e7, labelFontFamily(),
                    QColor(Qt::black), QColor(Qt::white));

    // Only the strip's rows are drawn: the row above keeps its red.
    const auto* above = reinterpret_cast<const std::uint8_t*>(t->texelPointer(450, a, 0));
    EXPECT_EQ(above[0], 255);
    EXPECT_EQ(above[1], 0);
    // Filled white away from the text.
    const auto* corner = reinterpret_cast<const std::uint8_t*>(t->texelPointer(0, 0, 0));
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 255);
    EXPECT_EQ(corner[3], 255);

    const Ink left = inkIn(*t, a, 0, 200);
    const Ink middle = inkIn(*t, a, 300, 600);
    const Ink right = inkIn(*t, a, 700, width);
    EXPECT_GT(left.count, 20);
    EXPECT_GT(middle.count, 20);
    EXPECT_GT(right.count, 20);
    // The left margin is the baseline's height: a little under a / 2.
    bool inkBefore = false;
    for (std::uint64_t x = 0; x < 8; ++x)
        inkBefore = inkBefore || inkIn(*t, a, x, x + 1).count > 0;
    EXPECT_FALSE(inkBefore);
    // The glyphs sit about the strip's middle row (placed by their glyph bounds).
    EXPECT_NEAR((left.minRow + left.maxRow) / 2.0, a / 2.0, 3.0);
    // Upright as written means upside down in memory: the T's bars, the glyphs' tops,
    // lie in the highest rows of the ink.
    std::vector<long> perRow;
    const Ink ts = inkIn(*t, a, 300, 600, &perRow);
    const auto busiest = std::max_element(perRow.begin(), perRow.end()) - perRow.begin();
    EXPECT_GT(busiest, (ts.minRow + ts.maxRow) / 2);
    // "%+.6g" in the C locale: "+2.25e+07" is wider than "-1.5".
    EXPECT_GT(right.count, left.count);
}

TEST(DrawRangeLabelsTest, NoFillLeavesTheStripTransparentBehindTheText) {
    const gpu::TextureRef t = stripTexture(300, 20);
    drawRangeLabels(*t, 20, "%+.6g", std::nullopt, 0, 1, labelFontFamily(), QColor(Qt::black), std::nullopt);
    const auto* p = reinterpret_cast<const std::uint8_t*>(t->texelPointer(150, 10, 0));
    EXPECT_EQ(p[3], 0);
    EXPECT_GT(inkIn(*t, 20, 0, 300).count, 0);
}

// --- the sheet -----------------------------------------------------------------------

TEST(ExportViewTest, OversamplingChoicesFollowTheWidth) {
    const auto values = [](std::int64_t width) {
        std::vector<std::int64_t> v;
        for (const auto& c : ExportView::oversamplingChoices(width))
            v.push_back(c.value);
        return v;
    };
    using V = std::vector<std::int64_t>;
    EXPECT_EQ(values(0), (V{1, 2, 3, 4}));
    EXPECT_EQ(values(4096), (V{1, 2, 3, 4}));
    EXPECT_EQ(values(4097), (V{1, 2, 3}));
    EXPECT_EQ(values(5461), (V{1, 2, 3}));
    EXPECT_EQ(values(5462), (V{1, 2}));
    EXPECT_EQ(values(8192), (V{1, 2}));
    EXPECT_EQ(values(8193), (V{1}));
    EXPECT_EQ(values(16384), (V{1}));
    EXPECT_EQ(ExportView::oversamplingChoices(4096)[3], (ExportView::Choice{"4x", 4}));
}

TEST(ExportViewTest, WidthFieldTakesWholeNumbersWithinItsLimits) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {{"0", 0},          {"16384", 16384},        {"1920", 1920}, {" 1920 ", std::nullopt}, {"16385", std::nullopt},
                          {"-1", std::nullopt}, {"12.5", std::nullopt}, {"", std::nullopt}, {"2k", std::nullopt},
                          {"99999999999999999999", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExportView::parseWidth(QString::fromUtf8(c.text)), c.value);
    }
}

// A window with a map of nside 1: the four northern base faces 1, the equatorial 0.5, the
// southern 0, over the range 0 ... 1 with the default scheme.
class ExportWindowTest : public test::OneWindow {
protected:
    void SetUp() override {
        test::OneWindow::SetUp();
        ASSERT_NE(view->state().mapview, nullptr);

        data::FloatBlock block(new float[12]);
        for (int p = 0; p < 12; ++p)
            block[p] = p < 4 ? 1.0f : p < 8 ? 0.5f : 0.0f;
        map = std::make_shared<data::CpuMap>(1, std::move(block), 0, 1);
        test::putMaps(*view, {test::mapEntry(map, "I_STOKES", "K", "faces.fits")});
        flush();
        ASSERT_EQ(view->state().rangemax, 1.0);
        gpu::Device::systemDefault()->waitUntilIdle();
    }
    void showBar() {
        view->write().colorbar = true;
        flush();
        ASSERT_NE(view->state().barview, nullptr);
    }
    data::CpuMapRef map;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

QRgb texel(const gpu::Texture& t, std::uint64_t x, std::uint64_t y) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(t.texelPointer(x, y, 0));
    return qRgba(p[0], p[1], p[2], p[3]);
}
bool nearColour(QRgb p, const render::ColorEntry& e, int tolerance = 3) {
    const auto c = [](float v) { return int(std::lround(v * 255)); };
    return std::abs(qRed(p) - c(e[0])) <= tolerance && std::abs(qGreen(p) - c(e[1])) <= tolerance &&
           std::abs(qBlue(p) - c(e[2])) <= tolerance && qAlpha(p) == 255;
}

TEST_F(ExportWindowTest, PictureRowsHoldTheStripThenTheBarBandThenTheMapNorthLast) {
    showBar();
    const QColor green(10, 200, 30);
    view->write().bgcolor = green;
    view->write().width = 300;
    view->write().oversampling = 1;
    view->write().withDatarange = true;
    view->write().withAnnotation = false;
    flush();
    gpu::Device::systemDefault()->waitUntilIdle();

    // W 300, b 10: the strip in rows 0-9, the bar band in 10-29, the map in 30-179.
    const gpu::TextureRef t = view->renderExportTexture();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->width(), 300u);
    ASSERT_EQ(t->height(), 180u);
    const QRgb bg = qRgba(10, 200, 30, 255);
    // The strip: filled with the background, the two values in black.
    EXPECT_EQ(texel(*t, 150, 5), bg);
    EXPECT_GT(inkIn(*t, 10, 0, 100).count, 0);
    EXPECT_GT(inkIn(*t, 10, 200, 300).count, 0);
    EXPECT_EQ(inkIn(*t, 10, 100, 200).count, 0);  // no annotation
    // The bar band: background, the bar in the middle bi rows (15-24), background.
    for (std::uint64_t y : {10u, 14u, 25u, 29u})
        EXPECT_EQ(texel(*t, 150, y), bg) << "row " << y;
    const auto& table = render::planckTable();
    for (std::uint64_t y : {15u, 20u, 24u}) {
        EXPECT_TRUE(nearColour(texel(*t, 0, y), table.front(), 6)) << "row " << y;
        EXPECT_TRUE(nearColour(texel(*t, 299, y), table.back(), 6)) << "row " << y;
    }
    // The map: centred 15 rows past the middle row, south toward row 30, north toward the last.
    EXPECT_TRUE(nearColour(texel(*t, 150, 34), table.front())) << std::hex << texel(*t, 150, 34);
    EXPECT_TRUE(nearColour(texel(*t, 150, 175), table.back())) << std::hex << texel(*t, 150, 175);
    EXPECT_EQ(texel(*t, 2, 32), bg);     // outside the ellipse
    EXPECT_EQ(texel(*t, 297, 177), bg);
}

TEST_F(ExportWindowTest, PicturesThatCannotBeMadeAreNothing) {
    struct Case {
        const char* what;
        std::int64_t width, oversampling;
        bool bar;
    };
    const Case cases[] = {
        {"width 0", 0, 2, false},
        {"32768 wide before scaling", 8192, 4, false},
        {"werner 16448 rows", 16384, 1, false},
        {"the bar with W below 30", 29, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->write().projection = std::string_view(c.what).starts_with("werner") ? Projection::werner
                                                                                  : Projection::mollweide;
        view->write().width = c.width;
        view->write().oversampling = c.oversampling;
        view->write().colorbar = c.bar;
        flush();
        EXPECT_FALSE(view->renderExportTexture());
    }
    // Without the bar view the bar cannot be drawn.
    view->write().colorbar = true;
    view->write().width = 300;
    view->write().oversampling = 1;
    flush();
    ASSERT_NE(view->state().barview, nullptr);
    render::ColorbarView* bar = view->state().barview;
    view->write().barview = nullptr;
    EXPECT_FALSE(view->renderExportTexture());
    view->write().barview = bar;
}

TEST_F(ExportWindowTest, OversampledPictureIsScaledDownToTheWidth) {
    showBar();
    view->write().width = 240;
    view->write().oversampling = 2;
    view->write().bgcolor = QColor(255, 255, 255);
    flush();
    const gpu::TextureRef t = view->renderExportTexture();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), 240u);
    EXPECT_EQ(t->height(), 144u);  // (240 + 3 × 16) rows of 480 wide, halved
    const auto& table = render::planckTable();
    EXPECT_TRUE(nearColour(texel(*t, 120, 140), table.back(), 4));
    EXPECT_TRUE(nearColour(texel(*t, 120, 28), table.front(), 4));
}

// Over the clear background the scaled-down map keeps its colour up to its rim, which only
// fades out: the clear pixels' black does not bleed into it.
TEST_F(ExportWindowTest, TheOversampledMapsRimOverAClearBackgroundKeepsItsColour) {
    ASSERT_EQ(view->state().bgcolor.alpha(), 0);
    view->write().width = 240;
    view->write().oversampling = 2;
    flush();
    const gpu::TextureRef t = view->renderExportTexture();
    ASSERT_TRUE(t);
    const QColor north = QColor::fromRgbF(render::planckTable().back()[0], render::planckTable().back()[1],
                                          render::planckTable().back()[2]);
    int rim = 0;
    // Down the middle column from the north edge, and along the top rows.
    for (std::uint64_t x : {60u, 90u, 120u, 150u, 180u})
        for (std::uint64_t y = t->height(); y-- > t->height() / 2;) {
            const QRgb p = texel(*t, x, y);
            if (qAlpha(p) < 64)  // next to nothing covered: too coarse to judge
                continue;
            if (qAlpha(p) == 255)
                break;
            ++rim;
            EXPECT_NEAR(qRed(p), north.red(), 8) << x << "," << y << " alpha " << qAlpha(p);
            EXPECT_NEAR(qGreen(p), north.green(), 8) << x << "," << y;
            EXPECT_NEAR(qBlue(p), north.blue(), 8) << x << "," << y;
        }
    EXPECT_GT(rim, 0);
}

TEST_F(ExportWindowTest, ExportWritesThePngAndReplacesAnOldFile) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("sky.png").toStdString();
    { std::ofstream(path) << "old"; }
    showBar();
    view->write().width = 200;
    view->write().oversampling = 1;
    flush();
    view->exportPNG(path);
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(path), "png"));
    EXPECT_EQ(image.width(), 200);
    EXPECT_EQ(image.height(), 100 + 20);  // the map, the bar band, the strip
    // The PNG's bottom rows are the label strip: the texture's first rows.
    // Nothing but the picture is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"sky.png"});

    // A picture that cannot be made writes nothing and keeps the old file.
    const QByteArray before = [&] { QFile f(QString::fromStdString(path)); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    view->write().width = 0;
    flush();
    view->exportPNG(path);
    QFile after(QString::fromStdString(path));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    // A folder that does not exist: no file, no crash.
    view->write().width = 200;
    flush();
    view->exportPNG(dir.filePath("missing/sky.png").toStdString());
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/sky.png")));
}

// The message over the window, or null; closes any other.
QMessageBox* windowMessage(QWidget* window) {
    const auto boxes = window->findChildren<QMessageBox*>(windowMessageName);
    return boxes.isEmpty() ? nullptr : boxes.back();
}

// An export that writes no file says so over the window, naming the file and the reason, and
// leaves the old file as it was.
TEST_F(ExportWindowTest, AFailedExportIsToldAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString old = dir.filePath("old.png");
    { std::ofstream(old.toStdString()) << "the old picture"; }
    QDir(dir.path()).mkdir("folder.png");
    QDir(dir.path()).mkdir("locked");
    struct Case {
        const char* what;
        QString path;
        std::int64_t width, oversampling;
        QString reason;
    };
    std::vector<Case> cases = {
        {"a folder that is not there", dir.filePath("gone/sky.png"), 200, 1, "No such file or directory."},
        {"a target that is a folder", dir.filePath("folder.png"), 200, 1, "It is a folder."},
        {"4x stored at 8192", old, 8192, 4,
         "At 4x oversampling the picture is drawn 32768 × 16384 pixels large before it is scaled down, more "
         "than the 16384 pixels a side that can be drawn. Choose a smaller width or less oversampling."},
        {"width 0", old, 0, 2, "The picture would have no pixels at a width of 0."},
    };
    if (geteuid() != 0)  // permissions do not bind the superuser
        cases.push_back({"a folder without write permission", dir.filePath("locked/sky.png"), 200, 1,
                         "Permission denied."});
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->write().width = c.width;
        view->write().oversampling = c.oversampling;
        flush();
        view->exportPNG(c.path.toStdString());
        settle();
        QMessageBox* box = windowMessage(view);
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), "The map could not be exported to “" + QDir::toNativeSeparators(c.path) + "”.");
        EXPECT_EQ(box->informativeText(), c.reason);
        EXPECT_EQ(readAll(old.toStdString()), "the old picture");
        box->accept();
        settle();
        EXPECT_FALSE(windowMessage(view));
    }
    QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(QFile::exists(dir.filePath("gone/sky.png")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.png"});

    // A good export says nothing.
    view->write().width = 200;
    view->write().oversampling = 1;
    flush();
    view->exportPNG(old.toStdString());
    settle();
    EXPECT_FALSE(windowMessage(view));
    EXPECT_NE(readAll(old.toStdString()), "the old picture");
}

// Two failures in a row: the second message waits for the first.
TEST_F(ExportWindowTest, MessagesOverOneWindowFollowOneAnother) {
    QTemporaryDir dir;
    view->write().width = 0;
    flush();
    view->exportPNG(dir.filePath("a.png").toStdString());
    view->exportPNG(dir.filePath("b.png").toStdString());
    settle();
    auto boxes = view->findChildren<QMessageBox*>(windowMessageName);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_FALSE(boxes[1]->isVisible());
    EXPECT_TRUE(boxes[0]->text().contains("a.png"));
    boxes[0]->accept();
    settle();
    boxes = view->findChildren<QMessageBox*>(windowMessageName);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_TRUE(boxes[0]->text().contains("b.png"));
    boxes[0]->accept();
    settle();
}

// --- failed writes -------------------------------------------------------------------

TEST(WriteFileReplacingTest, AFullDiskLeavesTheOldFileAndNoPartialFile) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("sky.png").toStdString();
    { std::ofstream(path) << "the old picture"; }
    const QByteArray big(256 * 1024, 'x');
    // A file-size limit in a child stands for a full disk: the write fails part way.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const WriteResult result = writeFileReplacing(path, big);
        if (!result)
            std::fprintf(stderr, "reason: %s\n", result.reason.toUtf8().constData());
        _exit(result ? 1 : result.reason == "File too large." ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write was reported as done; 2: another reason";
    EXPECT_EQ(readAll(path), "the old picture");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sky.png"});

    // Without the limit the same write replaces the file whole.
    EXPECT_TRUE(writeFileReplacing(path, big));
    EXPECT_EQ(readAll(path), big.toStdString());
}

// The application ignores SIGXFSZ: a write over a file-size limit fails with its reason
// instead of ending the process (the child inherits the disposition and sets none itself).
TEST_F(ExportWindowTest, AFileSizeLimitFailsTheWriteAndNotTheApplication) {
    const OrbelleApp application;
    struct sigaction action {};
    ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
    QTemporaryDir dir;
    const std::string path = dir.filePath("sky.png").toStdString();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const WriteResult result = writeFileReplacing(path, QByteArray(64 * 1024, 'x'));
        if (!result)
            std::fprintf(stderr, "reason: %s\n", result.reason.toUtf8().constData());
        _exit(result ? 1 : result.reason == "File too large." ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WriteFileReplacingTest, AFolderWithoutWritePermissionKeepsTheOldFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    QTemporaryDir dir;
    const std::string path = dir.filePath("sky.png").toStdString();
    { std::ofstream(path) << "the old picture"; }
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_FALSE(writeFileReplacing(path, QByteArray("new")));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readAll(path), "the old picture");
}

// --- the sheet in the window ---------------------------------------------------------

TEST_F(ExportWindowTest, TheRequestOpensTheSheetWhoseRowsFollowTheRules) {
    view->activateWindow();
    QApplication::setActiveWindow(view);
    settle();
    ASSERT_TRUE(view->isKeyWindow());
    view->askToSave().set(true);
    flush();
    EXPECT_FALSE(view->askToSave().value());
    EXPECT_TRUE(view->state().saving);
    auto* sheet = child<Sheet>("exportSheet");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());

    auto* colorbar = child<QCheckBox>("exportColorbar");
    auto* datarange = child<QCheckBox>("exportDatarange");
    auto* withAnnotation = child<QCheckBox>("exportWithAnnotation");
    auto* annotation = child<QLineEdit>("exportAnnotation");
    // The annotation follows the selected map's name and unit.
    EXPECT_EQ(annotation->text().toStdString(), view->state().annotation);
    struct Case {
        bool bar, range, note;
        bool rangeEnabled, noteEnabled, fieldEnabled;
    };
    const Case cases[] = {
        {false, true, true, false, false, false},
        {true, false, true, true, false, false},
        {true, true, false, true, true, false},
        {true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bar << c.range << c.note);
        view->write().colorbar = c.bar;
        view->write().withDatarange = c.range;
        view->write().withAnnotation = c.note;
        flush();
        EXPECT_EQ(colorbar->isChecked(), c.bar);
        EXPECT_EQ(datarange->isEnabled(), c.rangeEnabled);
        EXPECT_EQ(withAnnotation->isEnabled(), c.noteEnabled);
        EXPECT_EQ(annotation->isEnabled(), c.fieldEnabled);
    }
    // The bar toggle is the window's bar: it shows at once.
    colorbar->click();
    flush();
    EXPECT_FALSE(view->state().colorbar);
    colorbar->click();
    flush();
    EXPECT_TRUE(view->state().colorbar);
    EXPECT_NE(view->state().barview, nullptr);

    // "4x" at 4096, then 8192 typed: the factor stays, the picker shows none.
    auto* width = child<QLineEdit>("exportWidth");
    auto* picker = child<QComboBox>("exportOversampling");
    width->setText("4096");
    emit width->editingFinished();
    flush();
    EXPECT_EQ(view->state().width, 4096);
    ASSERT_EQ(picker->count(), 4);
    picker->setCurrentIndex(3);
    emit picker->activated(3);
    flush();
    EXPECT_EQ(view->state().oversampling, 4);
    width->setText("8192");
    emit width->editingFinished();
    flush();
    EXPECT_EQ(view->state().width, 8192);
    EXPECT_EQ(view->state().oversampling, 4);
    EXPECT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentIndex(), -1);
    // A refused width keeps the old one, and the field shows it again.
    width->setText("20000");
    emit width->editingFinished();
    flush();
    EXPECT_EQ(view->state().width, 8192);
    EXPECT_EQ(width->text(), "8192");

    // "Cancel" closes the sheet and keeps the options.
    child<QPushButton>("exportCancel")->click();
    flush();
    EXPECT_FALSE(view->state().saving);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(view->state().width, 8192);
}

// The title keeps 20 points from the sheet's edges and from the divider under it.
TEST_F(ExportWindowTest, TheTitleHasItsMarginOnEverySide) {
    view->write().saving = true;
    flush();
    auto* sheet = child<Sheet>("exportSheet");
    ASSERT_TRUE(sheet && sheet->isVisible());
    auto* title = child<QLabel>("exportTitle");
    ASSERT_TRUE(title);
    const QRect text(title->mapTo(sheet, title->contentsRect().topLeft()), title->contentsRect().size());
    EXPECT_GE(text.left(), 20);
    EXPECT_GE(text.top(), 20);
    EXPECT_LE(text.right(), sheet->width() - 1 - 20);
    const auto lines = sheet->findChildren<QFrame*>();
    const auto divider = std::find_if(lines.begin(), lines.end(),
                                      [](QFrame* f) { return f->frameShape() == QFrame::HLine; });
    ASSERT_NE(divider, lines.end());
    EXPECT_GE((*divider)->mapTo(sheet, QPoint(0, 0)).y(), text.bottom() + 1 + 20);
}

// "Include colorbar" slides the window's bar in and out like the toolbar's button does.
TEST_F(ExportWindowTest, TheColorbarToggleIsAnimated) {
    view->write().saving = true;
    flush();
    animation::setEnabled(true);
    auto* colorbar = child<QCheckBox>("exportColorbar");
    QWidget* section = child("colorbarSection");
    ASSERT_FALSE(state().colorbar);
    colorbar->click();
    flush();
    EXPECT_TRUE(state().colorbar);
    EXPECT_TRUE(section->isVisible());
    EXPECT_LT(section->maximumHeight(), section->sizeHint().height());  // still sliding in
    QElapsedTimer timer;
    timer.start();
    while (section->maximumHeight() != QWIDGETSIZE_MAX && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(section->maximumHeight(), QWIDGETSIZE_MAX);
    animation::setEnabled(false);
}

// Closing the sheet, either way, gives the keys back to the window.
TEST_F(ExportWindowTest, TheWindowIsActiveAgainWhenTheSheetCloses) {
    QTemporaryDir dir;
    qputenv("ORBELLE_SAVE_PANEL_ANSWER", "");  // the panel is cancelled
    auto* sheet = child<Sheet>("exportSheet");
    for (const char* button : {"exportCancel", "exportConfirm"}) {
        SCOPED_TRACE(button);
        view->write().saving = true;
        flush();
        ASSERT_TRUE(sheet->isVisible());
        sheet->activateWindow();
        QApplication::setActiveWindow(sheet);
        settle();
        ASSERT_EQ(QApplication::activeWindow(), sheet);
        child<QPushButton>(button)->click();
        flush();
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(QApplication::activeWindow(), view);
    }
    qunsetenv("ORBELLE_SAVE_PANEL_ANSWER");
    // A sheet that closes while another window is in use leaves that one active.
    view->write().saving = true;
    flush();
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    settle();
    ASSERT_EQ(QApplication::activeWindow(), &other);
    view->write().saving = false;
    flush();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &other);
}

TEST_F(ExportWindowTest, ExportButtonClosesTheSheetThenAsksForTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picked.png");
    qputenv("ORBELLE_SAVE_PANEL_ANSWER", path.toUtf8());
    view->write().width = 120;
    view->write().oversampling = 1;
    view->write().saving = true;
    flush();
    child<QPushButton>("exportConfirm")->click();
    flush();
    EXPECT_FALSE(view->state().saving);
    settle();
    qunsetenv("ORBELLE_SAVE_PANEL_ANSWER");
    QImage image;
    ASSERT_TRUE(image.load(path, "png"));
    EXPECT_EQ(image.size(), QSize(120, 60));
}

// --- drag-out ------------------------------------------------------------------------

QString droppedFile(const QMimeData& items) {
    return items.urls().size() == 1 ? items.urls().front().toLocalFile() : QString();
}

TEST_F(ExportWindowTest, EachDragWritesItsOwnListedPng) {
    const std::size_t listed = temporaryFiles().size();
    const auto first = view->mapDragProvider(QSizeF(800, 500));
    const auto second = view->mapDragProvider(QSizeF(800, 500));
    const QString a = droppedFile(*first), b = droppedFile(*second);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(QFileInfo(a).absolutePath(), QFileInfo(b).absolutePath());
    ASSERT_EQ(temporaryFiles().size(), listed + 2);
    EXPECT_EQ(QString::fromStdString(temporaryFiles()[listed].string()), a);
    EXPECT_EQ(QString::fromStdString(temporaryFiles()[listed + 1].string()), b);
    QImage image;
    ASSERT_TRUE(image.load(a, "png"));
    EXPECT_EQ(image.size(), QSize(800, 400));
    EXPECT_TRUE(first->hasImage());
    // North up in the file: the top of the figure shows the northern faces' colour.
    EXPECT_TRUE(nearColour(image.pixel(400, 20), render::planckTable().back()));

    // The bar: only while it has a view.
    const auto none = view->colorbarDragProvider(QSizeF(800, 40));
    EXPECT_TRUE(none->urls().isEmpty());
    showBar();
    const auto bar = view->colorbarDragProvider(QSizeF(800.7, 40));
    ASSERT_TRUE(image.load(droppedFile(*bar), "png"));
    EXPECT_EQ(image.size(), QSize(800, 26));

    // No temporary folder: no items, nothing listed.
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", "/nonexistent-orbelle-folder");
    const std::size_t before = temporaryFiles().size();
    const auto empty = view->mapDragProvider(QSizeF(800, 500));
    qputenv("TMPDIR", tmp);
    if (tmp.isEmpty())
        qunsetenv("TMPDIR");
    EXPECT_TRUE(empty->urls().isEmpty());
    EXPECT_EQ(temporaryFiles().size(), before);
    // An area of zero width: no file, the location listed all the same.
    const auto zero = view->mapDragProvider(QSizeF(0, 500));
    EXPECT_TRUE(zero->urls().isEmpty());
}

}  // namespace
}  // namespace orbelle::app
