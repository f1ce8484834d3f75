// Building blocks of the tool rows: the row itself (a horizontal row, elements
// centred vertically, with its space above and below), labelled pickers and sliders
// of a fixed width, and fixed gaps.
#pragma once

#include <QString>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QWidget;

namespace orbelle::app {

class DoubleSlider;
class FieldFocus;
class NumberField;
class NumberFormatter;

// The row's layout on its place widget. A centred row keeps its natural width in
// the middle of the column; the range row spreads over it with flexible spaces.
QHBoxLayout* makeToolRow(QWidget* place, int above, int below, bool centred = true);
// A pop-up picker with its label before it, the two together `width` points wide.
QComboBox* addPicker(QHBoxLayout* row, const QString& label, int width);
// A slider with its label before the track, the two together `width` points wide.
DoubleSlider* addSlider(QHBoxLayout* row, const QString& label, int width);
// An empty space of exactly `width` points.
void addGap(QHBoxLayout* row, int width);
// A picker item that selects `value` (an enumeration's index).
void addItem(QComboBox* picker, const QString& text, int value);
// A labelled slider over [lower, upper] followed by its number field, both bound to
// one value that `write` stores. Pressing the slider clears the row's field focus.
struct SliderAndField {
    DoubleSlider* slider;
    NumberField* field;
    // Shows the bound value in both.
    void show(double value) const;
};
SliderAndField addSliderAndField(QHBoxLayout* row, const QString& label, double lower, double upper,
                                 const NumberFormatter& formatter, const QString& placeholder, int fieldWidth,
                                 FieldFocus& focus, std::function<void(double)> write);
// Selects the item of `value` without signalling.
void selectItem(QComboBox* picker, int value);

}  // namespace orbelle::app
