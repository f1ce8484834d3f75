// The application appearance: the Fusion style with a dark or a light palette,
// or, for System Mode, the palette the platform gave the application.
#pragma once

#include "data/Preference.h"

#include <QPalette>

namespace orbelle::app {

// Sets the palette of the whole application (every window changes at once).
// The first call keeps the palette in use then as the platform's own.
void setApplicationAppearance(data::Appearance appearance);

QPalette darkPalette();
QPalette lightPalette();
// The platform's own palette (as taken by the first setApplicationAppearance).
QPalette systemPalette();

}  // namespace orbelle::app
