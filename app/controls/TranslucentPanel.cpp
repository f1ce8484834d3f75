#include "app/controls/TranslucentPanel.h"

#include <QPainter>

namespace orbelle::app {

void TranslucentPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = palette().color(QPalette::Window);
    // Dense enough that text in the palette's text colour keeps a contrast of 7:1
    // over any colour beneath, black or white included, in either appearance.
    color.setAlphaF(0.92f);
    painter.fillRect(rect(), color);
}

}  // namespace orbelle::app
