/*
 * Supplies the parts the tool rows are built from. makeToolRow() starts a row on a widget, and the
 * add functions append controls and gaps to it. The controls end up as children of the row's
 * widget or of a box inside it, so Qt deletes them along with the row. addItem() and selectItem()
 * block the picker's signals, so filling or syncing a picker does not reach the handlers that
 * write the state.
 */
#include "app/rows/ToolRow.h"

#include "app/controls/DoubleSlider.h"
#include "app/controls/NumberField.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace orbelle::app {

QHBoxLayout* makeToolRow(QWidget* place, int above, int below, bool centred) {
    auto* row = new QHBoxLayout(place);
    row->setContentsMargins(0, above, 0, below);
    row->setAlignment(Qt::AlignVCenter);
    // A stretch in front centres the contents once the caller adds another at the end.
    if (centred)
        row->addStretch(1);
    return row;
}

namespace {

// A label and a control, `width` wide together.
QWidget* labelled(QHBoxLayout* row, const QString& label, QWidget* control, int width) {
    auto* box = new QWidget(row->parentWidget());
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, box);
    text->setBuddy(control);
    layout->addWidget(text);
    control->setParent(box);
    layout->addWidget(control, 1);
    box->setFixedWidth(width);
    row->addWidget(box, 0, Qt::AlignVCenter);
    return box;
}

}  // namespace

QComboBox* addPicker(QHBoxLayout* row, const QString& label, int width) {
    auto* picker = new QComboBox;
    picker->setAccessibleName(label);
    labelled(row, label, picker, width);
    return picker;
}

DoubleSlider* addSlider(QHBoxLayout* row, const QString& label, int width) {
    auto* slider = new DoubleSlider(width);
    slider->setAccessibleName(label);
    // Lifts the slider's own width limits so that it takes what the label leaves of the box's
    // `width`.
    slider->setMinimumWidth(0);
    slider->setMaximumWidth(QWIDGETSIZE_MAX);
    labelled(row, label, slider, width);
    return slider;
}

SliderAndField addSliderAndField(QHBoxLayout* row, const QString& label, double lower, double upper,
                                 const NumberFormatter& formatter, const QString& placeholder, int fieldWidth,
                                 FieldFocus& focus, std::function<void(double)> write) {
    DoubleSlider* slider = addSlider(row, label, 160);
    slider->setBounds(lower, upper);
    // The slider gets a copy and the field takes the original below; the copy has to come first,
    // as the move empties `write`.
    slider->moved = write;
    // `focus` is captured by reference, so it must outlive the slider's use of this handler.
    slider->editing = [&focus](bool) { focus.clear(); };
    auto* field = new NumberField(formatter, placeholder, fieldWidth, row->parentWidget());
    field->setCommit(std::move(write));
    focus.add(field);
    row->addWidget(field, 0, Qt::AlignVCenter);
    return {slider, field};
}

void SliderAndField::show(double value) const {
    slider->setDoubleValue(value);
    field->setValue(value);
}

void addGap(QHBoxLayout* row, int width) { row->addSpacing(width); }

void addItem(QComboBox* picker, const QString& text, int value) {
    const QSignalBlocker blocker(picker);  // the first item becomes current: no pick
    picker->addItem(text, value);
}

void selectItem(QComboBox* picker, int value) {
    // findData() returns -1 for a value not in the list, which clears the selection.
    const int index = picker->findData(value);
    if (picker->currentIndex() == index)
        return;
    const QSignalBlocker blocker(picker);
    picker->setCurrentIndex(index);
}

}  // namespace orbelle::app
