// Symbol images from the desktop's icon theme, with a drawing of our own standing in
// where the theme has none (many desktops ship no or only part of a theme).
#pragma once

#include <QIcon>
#include <QPixmap>

#include <functional>
#include <span>

class QPainter;

namespace orbelle::app {

// The theme's icon for the first of `names` (freedesktop icon names) that the theme
// holds, or a null icon when it holds none.
QIcon themeIcon(std::span<const char* const> names);

// A square image of `side` points at the device pixel ratio `ratio`: the theme icon of
// the first of `names` the theme holds, or else what `draw` paints on a transparent,
// antialiased square of `side` points.
QPixmap symbolPixmap(std::span<const char* const> names, int side, qreal ratio,
                     const std::function<void(QPainter&)>& draw);

}  // namespace orbelle::app
