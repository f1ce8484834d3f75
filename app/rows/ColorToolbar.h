// The colour row: the colour scheme and the four colours for values below and above
// the colour range, for NaN pixels and for the background. A new scheme, from its
// picker or any other writer, sets the min and max colours to the ends of the
// scheme's colour table while the row is shown.
#pragma once

#include "app/window/WindowPart.h"
#include "data/Preference.h"

#include <QColor>

#include <optional>

class QComboBox;
class QWidget;

namespace orbelle::app {

class ColorWell;

class ColorToolbar : public WindowPart {
public:
    ColorToolbar(ContentView& view, QWidget* place);
    void sync(const WindowState& state) override;

    // What the row shows; equal rows need no new sync.
    struct Values {
        data::ColorScheme colorscheme;
        QColor mincolor, maxcolor, nancolor, bgcolor;
        friend bool operator==(const Values&, const Values&) = default;
    };

    // The scheme's change handlers: the first and the last colour of its table.
    void resetMinColor(data::ColorScheme scheme);
    void resetMaxColor(data::ColorScheme scheme);

    QComboBox* schemePicker() const { return scheme_; }
    ColorWell* minWell() const { return min_; }
    ColorWell* maxWell() const { return max_; }
    ColorWell* nanWell() const { return nan_; }
    ColorWell* backgroundWell() const { return bg_; }

private:
    QComboBox* scheme_ = nullptr;
    ColorWell* min_ = nullptr;
    ColorWell* max_ = nullptr;
    ColorWell* nan_ = nullptr;
    ColorWell* bg_ = nullptr;
    std::optional<Values> shown_;
};

}  // namespace orbelle::app
