// The transform row: the data transform applied to the selected map before colouring,
// with its offset μ (over the selected map's range) and log σ (-10 to 10). The μ
// controls are available for log, asinh, atan and tanh, the σ controls for asinh,
// atan and tanh; typed values outside a slider's range are stored as typed.
#pragma once

#include "app/controls/NumberField.h"
#include "app/rows/ToolRow.h"
#include "app/window/WindowPart.h"

#include <QObject>

#include <memory>
#include <optional>

class QComboBox;
class QWidget;

namespace orbelle::app {

class TransformToolbar : public WindowPart {
public:
    TransformToolbar(ContentView& view, QWidget* place);
    void sync(const WindowState& state) override;

    // The selected map's ranked map exists (its analysis has finished).
    static bool isRanked(const WindowState& state);

    void clearFocus() { focus_.clear(); }
    bool focus() const { return focus_.focused(); }

    QComboBox* transformPicker() const { return transform_; }
    const SliderAndField& mu() const { return mu_; }
    const SliderAndField& sigma() const { return sigma_; }

private:
    // Shows Equalized and Normalized in the palette's primary or secondary text colour.
    void colourRankedItems();

    QComboBox* transform_ = nullptr;
    FieldFocus focus_;
    SliderAndField mu_{}, sigma_{};
    std::optional<bool> ranked_;  // as the group-3 items show it
    // Recolours those items when the picker's palette changes; goes with the part,
    // so the picker never calls into a part that is gone.
    std::unique_ptr<QObject> paletteWatcher_;
};

}  // namespace orbelle::app
