// A message for one window: window-modal, so it blocks that window only and nothing waits
// for it in code. The flows that fail where the user cannot see it (an export that writes no
// file, a file that cannot be opened) tell the user through it.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace orbelle::app {

// The object name of every such message, for finding it.
inline constexpr const char* windowMessageName = "windowMessage";

// Opens a warning over `window` with `text` (what failed, naming the file) and
// `informativeText` (why), and one "OK" button. Opened with open(), never exec(); it deletes
// itself when closed and then makes `window` active again, unless another window has become
// active meanwhile. A message asked for while another
// is shown over the same window opens when that one closes. The box, for tests.
QMessageBox* showWindowMessage(QWidget* window, const QString& text, const QString& informativeText);

}  // namespace orbelle::app
