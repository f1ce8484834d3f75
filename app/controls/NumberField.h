// A number field of a tool row: shows its bound value through a number formatter and,
// when the user commits an edit (Return, or the field losing the keyboard focus),
// hands the value the formatter reads to its commit action; a field whose text is
// still the bound value's commits nothing. Text the formatter does
// not read is dropped and the bound value shown again.
#pragma once

#include "app/controls/NumberFormatters.h"

#include <QLineEdit>

#include <functional>
#include <vector>

namespace orbelle::app {

class NumberField : public QLineEdit {
public:
    NumberField(const NumberFormatter& formatter, const QString& placeholder, int width, QWidget* parent = nullptr);

    // Shows the bound value; text the user is typing in the focused field stays.
    void setValue(double value);
    double value() const { return value_; }
    // The action that writes a committed value to the bound state.
    void setCommit(std::function<void(double)> commit) { commit_ = std::move(commit); }
    // Reads the text as a commit does: true when the formatter read it and the value
    // was handed on. Either way the field then shows a formatted value again.
    bool commitText();

private:
    const NumberFormatter& formatter_;
    double value_ = 0;
    std::function<void(double)> commit_;
};

// The keyboard focus of a row's number fields, one flag for all of them: clearing it
// takes the focus from whichever field has it (a focused field commits on the way).
class FieldFocus {
public:
    void add(NumberField* field) { fields_.push_back(field); }
    bool focused() const;
    void clear();

private:
    std::vector<NumberField*> fields_;
};

}  // namespace orbelle::app
