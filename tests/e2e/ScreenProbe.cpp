// Screen grabs and the figure on them, as the end-to-end test and the benchmark read them.
#include "tests/e2e/ScreenProbe.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace orbelle::e2e {

// Turns what is on the screen into numbers a test can compare. grabScreen fetches the picture as
// RGB32, and findFigure scans it with a caller's predicate, giving a pixel count and a box; rgbOf
// and near supply the expected colour and the comparison such a predicate needs. No state is kept
// between calls.
Rgb rgbOf(const render::ColorEntry& entry) {
    // Clamping comes first so that the result stays within 0 to 255; 0.5 becomes 127.5 and rounds
    // to 128.
    const auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {channel(entry[0]), channel(entry[1]), channel(entry[2])};
}

bool near(QRgb pixel, Rgb colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.r) <= tolerance && std::abs(qGreen(pixel) - colour.g) <= tolerance &&
           std::abs(qBlue(pixel) - colour.b) <= tolerance;
}

QImage grabScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

Figure findFigure(const QImage& image, const std::function<bool(QRgb)>& match) {
    Figure figure;
    if (image.isNull())
        return figure;
    const int width = image.width();
    const int height = image.height();
    std::vector<long long> rows(height, 0), columns(width, 0);
    for (int y = 0; y < height; ++y) {
        // The cast reads each pixel as 32 bits, so the image must be in a 32-bit format such as
        // the one grabScreen returns.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (match(line[x])) {
                ++rows[y];
                ++columns[x];
            }
        }
        figure.count += rows[y];
    }
    const auto span = [](const std::vector<long long>& counts, int& first, int& last) {
        const long long busiest = *std::max_element(counts.begin(), counts.end());
        // A busiest row of 1000 pixels gives a threshold of 10; one of 200 would give 2 and is
        // raised to 4.
        const long long threshold = std::max<long long>(4, busiest / 100);
        first = -1;
        last = -1;
        for (int i = 0; i < static_cast<int>(counts.size()); ++i) {
            if (counts[i] >= threshold) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        return first >= 0;
    };
    int top = 0, bottom = 0, left = 0, right = 0;
    // Three stray pixels give a count of 3 but no box, since no row reaches the threshold. Both
    // corners are inclusive: left 10 and right 19 make a width of 10.
    if (figure.count > 0 && span(rows, top, bottom) && span(columns, left, right))
        figure.box = QRect(QPoint(left, top), QPoint(right, bottom));
    return figure;
}

}  // namespace orbelle::e2e
