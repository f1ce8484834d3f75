// The main toolbar's icons: the desktop's theme icon for a symbol where the theme
// has one, and a glyph drawn in the current palette where it has none.
#pragma once

#include <QIcon>

#include <string_view>

namespace orbelle::app {

// `symbol` is one of the toolbar's symbol names ("globe", "sun.max", …).
QIcon toolbarIcon(std::string_view symbol);
// The drawn glyph alone (no theme), for the same names; an unknown name draws nothing.
QIcon drawnToolbarIcon(std::string_view symbol);

}  // namespace orbelle::app
