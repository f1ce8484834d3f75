// The application's icon, from the resources built into the program.
#pragma once

#include <QIcon>

namespace orbelle::app {

// Every size the resources hold (16, 32, 64 and 256 pixels square).
QIcon applicationIcon();

}  // namespace orbelle::app
