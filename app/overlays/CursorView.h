// The pointer read-out shown over the map while the pointer hovers over it:
// latitude and longitude, and pixel and value when a map is under the pointer.
#pragma once

#include "app/window/WindowState.h"

#include <QWidget>

#include <array>
#include <string>

class QLabel;

namespace orbelle::app {

class CursorView : public QWidget {
    Q_OBJECT
public:
    // `format`: the printf format of latitude and longitude (one double, degrees);
    // the window passes "%+.8g°".
    explicit CursorView(std::string format, QWidget* parent = nullptr);

    // The binding to the window's read-out: shows `cursor`; called at every update.
    void setCursorValue(const Cursor& cursor);
    const Cursor& cursorValue() const { return cursor_; }
    const std::string& format() const { return format_; }

    // The texts of the value columns, formatted in the C locale:
    // {lat, lon} with format(); {pix with "%13i", val with "%+.6E"}.
    std::array<std::string, 2> angleValues() const;
    std::array<std::string, 2> pixelValues() const;
    // Pixel and value are shown only while a pixel is under the pointer (pix >= 0).
    bool showsPixel() const { return cursor_.pix >= 0; }

private:
    std::string format_;
    Cursor cursor_;
    std::array<QLabel*, 2> angleLabels_{};
    std::array<QLabel*, 2> angleTexts_{};
    std::array<QLabel*, 2> pixelLabels_{};
    std::array<QLabel*, 2> pixelTexts_{};
};

}  // namespace orbelle::app
