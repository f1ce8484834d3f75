/*
 * Fills the whole widget with the palette's window colour at 80% opacity on every paint.
 */
#include "app/TranslucentPanel.h"

#include <QPainter>

namespace orbelle::app {

void TranslucentPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = palette().color(QPalette::Window);
    color.setAlphaF(0.8f);
    painter.fillRect(rect(), color);
}

}  // namespace orbelle::app
