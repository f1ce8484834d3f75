// The projection row: the map projection, the viewpoint preset and whether the view
// glides to a new viewpoint. It writes the window state only.
#pragma once

#include "app/window/WindowPart.h"

class QCheckBox;
class QComboBox;
class QWidget;

namespace orbelle::app {

class ProjectionToolbar : public WindowPart {
public:
    ProjectionToolbar(ContentView& view, QWidget* place);
    void sync(const WindowState& state) override;

    QComboBox* projectionPicker() const { return projection_; }
    QComboBox* orientationPicker() const { return orientation_; }
    QCheckBox* spinToggle() const { return spin_; }

private:
    QComboBox* projection_ = nullptr;
    QComboBox* orientation_ = nullptr;
    QCheckBox* spin_ = nullptr;
};

}  // namespace orbelle::app
