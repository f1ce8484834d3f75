// The range row under the colour bar: the colour range [rangemin, rangemax] as two
// number fields and two sliders, and the picker of how the range is tied to the data
// range (Full, Symmetric, Positive, Negative). Its change handlers keep the range
// consistent with the modifier while the row is shown: the end the user moves wins
// and the other follows it, mirrors it about 0 or stays pinned at 0.
#pragma once

#include "app/controls/NumberField.h"
#include "app/window/WindowPart.h"
#include "data/Preference.h"

#include <optional>

class QComboBox;
class QWidget;

namespace orbelle::app {

class DoubleSlider;

class RangeToolbar : public WindowPart {
public:
    RangeToolbar(ContentView& view, QWidget* place);
    void sync(const WindowState& state) override;

    // What the row shows. Numbers compare as IEEE values: a NaN equals nothing, so
    // such a row is never taken as unchanged.
    struct Values {
        data::BoundsModifier modifier;
        double datamin, datamax, rangemin, rangemax;
        friend bool operator==(const Values&, const Values&) = default;
    };

    // The picker's items for these data bounds: Full, Symmetric, then Positive while
    // datamax > 0 and Negative while datamin < 0.
    static std::vector<data::BoundsModifier> modifierChoices(double datamin, double datamax);

    // Change handlers, each with the new value of what it watches.
    void modifierChangedMin(data::BoundsModifier modifier);
    void modifierChangedMax(data::BoundsModifier modifier);
    void rangeminChanged(double value);
    void rangemaxChanged(double value);
    // The sliders' editing action: neither number field keeps the focus.
    void endSliderEditing() { focus_.clear(); }
    bool focus() const { return focus_.focused(); }

    NumberField* minField() const { return minField_; }
    NumberField* maxField() const { return maxField_; }
    DoubleSlider* minSlider() const { return minSlider_; }
    DoubleSlider* maxSlider() const { return maxSlider_; }

private:
    // The larger magnitude of the two ends; an end that is not a number is left out.
    double largerMagnitude() const;

    NumberField* minField_ = nullptr;
    NumberField* maxField_ = nullptr;
    DoubleSlider* minSlider_ = nullptr;
    DoubleSlider* maxSlider_ = nullptr;
    QComboBox* picker_ = nullptr;
    FieldFocus focus_;
    std::optional<Values> shown_;
};

}  // namespace orbelle::app
