// Choosing a map in a window's sidebar as the user does, with a click on its row:
// the window's title, its texts and the picture of the map view follow the choice.
#include "tests/app/support/WindowFixture.h"

#include "app/window/ContentView.h"
#include "app/sidebar/NavigationList.h"
#include "gpu/Device.h"
#include "render/ProjectedView.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <memory>
#include <set>

namespace orbelle::app {
namespace {

using test::rampMap;
using test::settle;

// A list entry with a one-card header naming its file.
data::MapData entry(const data::CpuMapRef& map, std::string name, std::string unit, std::string file) {
    data::MapData m = test::mapEntry(map, std::move(name), std::move(unit), std::move(file));
    m.info = "SIMPLE  =                    T / " + m.file + "\n";
    return m;
}

std::set<QRgb> colours(const QImage& image) {
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            seen.insert(image.pixel(x, y));
    return seen;
}

void click(QWidget* widget, QPoint at) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

class SidebarTest : public test::OneWindow {
protected:
    // The map view's picture after a tick of its display timer, which draws only
    // when something it shows has changed.
    QImage picture() {
        render::ProjectedView* mapview = state().mapview;
        if (!mapview)
            return {};
        gpu::Device::systemDefault()->waitUntilIdle();  // the colour passes
        mapview->tick();
        mapview->waitForFrames();
        settle();
        return mapview->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
    }
    void clickRow(int row) {
        auto* list = view->findChild<NavigationList*>();
        ASSERT_NE(list, nullptr);
        ASSERT_LT(row, list->count());
        const QRect rect = list->visualItemRect(list->item(row));
        ASSERT_FALSE(rect.isEmpty());
        click(list->viewport(), rect.center());
        flush();
    }
};

TEST_F(SidebarTest, ClickingAMapShowsItsTitleTextsAndPicture) {
    // Two maps of one range whose pixels run the opposite ways: the same colours, in
    // other places.
    const data::CpuMapRef a = rampMap(1, 192), b = rampMap(192, 1);
    test::putMaps(*view, {entry(a, "I_STOKES", "K_CMB", "map.fits"), entry(b, "Q_STOKES", "uK", "other.fits")});
    flush();
    ASSERT_NE(state().mapview, nullptr);
    ASSERT_EQ(state().mapview->map(), a);
    ASSERT_EQ(view->windowTitle(), "I_STOKES[map.fits]");
    const QImage first = picture();
    ASSERT_FALSE(first.isNull());
    // Each of the 192 pixels in a colour of its own, around them the background.
    EXPECT_EQ(colours(first).size(), 193u);

    clickRow(1);
    EXPECT_EQ(state().selected, b->id());
    EXPECT_EQ(view->windowTitle(), "Q_STOKES[other.fits]");
    EXPECT_EQ(state().annotation, "Q_STOKES [uK]");
    EXPECT_EQ(state().info, std::optional<std::string>("SIMPLE  =                    T / other.fits\n"));
    EXPECT_EQ(state().mapview->map(), b);
    const QImage second = picture();
    ASSERT_EQ(second.size(), first.size());
    EXPECT_NE(second, first);
    EXPECT_EQ(colours(second), colours(first));

    // Back to the first row: its picture again, pixel for pixel.
    clickRow(0);
    EXPECT_EQ(view->windowTitle(), "I_STOKES[map.fits]");
    EXPECT_EQ(state().mapview->map(), a);
    EXPECT_EQ(picture(), first);

    // A click on the row already chosen changes nothing.
    clickRow(0);
    EXPECT_EQ(state().selected, a->id());
    EXPECT_EQ(picture(), first);
}

}  // namespace
}  // namespace orbelle::app
