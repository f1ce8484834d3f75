// Reading the application's picture back from the X display: a grab of the whole
// screen and the figure a set of colours forms on it. Shared by the end-to-end test
// and the application benchmark.
#pragma once

#include "render/ColorTables.h"

#include <QImage>
#include <QRect>
#include <QRgb>

#include <functional>

namespace orbelle::e2e {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A colour-table entry as the 8-bit colour it becomes on screen.
Rgb rgbOf(const render::ColorEntry& entry);

// Every channel within `tolerance` of `colour`.
bool near(QRgb pixel, Rgb colour, int tolerance = 2);

// The whole screen of the display this process is connected to (needs a
// QGuiApplication), as RGB32; a null image when the grab fails.
QImage grabScreen();

// Where the pixels that satisfy `match` lie. Rows and columns holding only a few such
// pixels (stray anti-aliased text, a highlight's edge) are left out of the box: a row
// or column counts when it holds at least 1% of the busiest one's pixels (and at least
// 4), so the box is that of the one large figure on the screen.
struct Figure {
    QRect box;        // empty when nothing matched
    long long count = 0;  // all matching pixels on the screen
    double aspect() const { return box.isEmpty() ? 0 : double(box.width()) / box.height(); }
};
Figure findFigure(const QImage& image, const std::function<bool(QRgb)>& match);

}  // namespace orbelle::e2e
