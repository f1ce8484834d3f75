// A user's pointer on the test's X display, through the XTEST extension: moves,
// clicks and wheel turns that reach the application as real input.
#pragma once

#include <QPoint>

namespace orbelle::e2e {

// A left click at `at` (screen pixels); false when the display or XTEST is missing.
bool click(QPoint at);
// `notches` turns of the wheel at `at`: positive turn it toward the user (down).
bool scroll(QPoint at, int notches);

}  // namespace orbelle::e2e
