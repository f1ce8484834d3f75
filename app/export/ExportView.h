// The export sheet: shown while the window's `saving` flag is set, with the title, the
// options form (picture width with the oversampling picker, the colour bar, the data limits,
// the annotation) and the "Cancel" and "Export" buttons. The options are the window's own
// state: they keep their values from one export to the next.
#pragma once

#include "app/window/WindowPart.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace orbelle::app {
class NumberField;
class NumberFormatter;
}  // namespace orbelle::app
class QPushButton;
class QWidget;

namespace orbelle::app {

class Sheet;

class ExportView : public WindowPart {
public:
    // The width field's limits.
    static constexpr std::int64_t minimumWidth = 0;
    static constexpr std::int64_t maximumWidth = 16384;

    struct Choice {
        std::string_view label;
        std::int64_t value;
        friend bool operator==(const Choice&, const Choice&) = default;
    };
    // The oversampling factors offered at this width: "1x" always, "2x" to "4x" while
    // factor × width ≤ 16384.
    static std::vector<Choice> oversamplingChoices(std::int64_t width);

    // The width field's reading of a committed text: a whole number within the limits, or
    // nothing (the field then shows the width it had).
    static std::optional<std::int64_t> parseWidth(const QString& text);
    // The width field's formatter: the shared whole-number formatter, limited to 0...16384.
    static NumberFormatter& sizeFormatter();

    explicit ExportView(ContentView& view);
    ~ExportView() override;

    void sync(const WindowState& state) override;

    Sheet* sheet() const { return sheet_; }

private:
    QWidget* content();
    QWidget* optionsColumn(QWidget* parent);
    QWidget* widthRow(QWidget* parent);
    void commitWidth(std::int64_t width);

    Sheet* sheet_ = nullptr;
    NumberField* width_ = nullptr;
    QComboBox* oversampling_ = nullptr;
    QCheckBox* colorbar_ = nullptr;
    QCheckBox* datarange_ = nullptr;
    QCheckBox* withAnnotation_ = nullptr;
    QLineEdit* annotation_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* export_ = nullptr;
    std::optional<std::int64_t> shownWidth_;   // the width the field and the picker show
    std::optional<std::string> shownAnnotation_;
};

}  // namespace orbelle::app
