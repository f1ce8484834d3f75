#include "app/controls/NumberField.h"

namespace orbelle::app {

NumberField::NumberField(const NumberFormatter& formatter, const QString& placeholder, int width, QWidget* parent)
    : QLineEdit(parent), formatter_(formatter) {
    setPlaceholderText(placeholder);
    setFixedWidth(width);
    setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    setText(QString::fromStdString(formatter_.string(value_)));
    // Only an edit commits: a field that merely had the focus still shows the bound
    // value rounded to the formatter's digits, which it does not write back.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (text() != QString::fromStdString(formatter_.string(value_)))
            commitText();
    });
}

void NumberField::setValue(double value) {
    value_ = value;
    if (hasFocus() && isModified())
        return;
    const QString text = QString::fromStdString(formatter_.string(value));
    if (this->text() != text)
        setText(text);
}

bool NumberField::commitText() {
    const std::optional<double> number = formatter_.number(text().toStdString());
    if (number && commit_)
        commit_(*number);
    // The bound state's value until the next update shows what the state then holds.
    setText(QString::fromStdString(formatter_.string(number ? *number : value_)));
    setModified(false);
    return number.has_value();
}

bool FieldFocus::focused() const {
    for (const NumberField* field : fields_)
        if (field->hasFocus())
            return true;
    return false;
}

void FieldFocus::clear() {
    for (NumberField* field : fields_)
        if (field->hasFocus())
            field->clearFocus();
}

}  // namespace orbelle::app
