// The theme lookup and the square a stand-in drawing is painted on.
#include "app/controls/ThemeSymbol.h"

#include <QPainter>

namespace orbelle::app {

// Order is preference: an earlier name wins over later ones.
QIcon themeIcon(std::span<const char* const> names) {
    for (const char* name : names)
        if (QIcon::hasThemeIcon(QLatin1String(name)))
            return QIcon::fromTheme(QLatin1String(name));
    return {};
}

QPixmap symbolPixmap(std::span<const char* const> names, int side, qreal ratio,
                     const std::function<void(QPainter&)>& draw) {
    const QSize size(side, side);
    if (const QIcon icon = themeIcon(names); !icon.isNull())
        return icon.pixmap(size, ratio);
    // Side 16 at ratio 2 allocates 32 by 32 pixels, yet `draw` still works in 0 to 16, because the
    // ratio is set before the painter starts.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}

}  // namespace orbelle::app
