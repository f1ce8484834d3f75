// The three number formatters every number field of the application shows and reads
// its value with, made once per process on first use and shared by all windows.
// They format and parse in the C locale, never the user's: a decimal point always.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orbelle::app {

class NumberFormatter {
public:
    enum class Style { none, scientific };
    // The properties a formatter is made with; the rest keep these defaults.
    struct Properties {
        Style numberStyle = Style::none;
        bool allowsFloats = true;
        int minimumFractionDigits = 0;
        int maximumFractionDigits = 0;
        bool usesSignificantDigits = false;
        int minimumSignificantDigits = 1;
        int maximumSignificantDigits = 6;
        bool lenient = false;
    };

    // Text longer than this is refused outright (a pasted paragraph is no number).
    static constexpr std::size_t maxTextLength = 64;

    explicit NumberFormatter(const Properties& properties) : properties_(properties) {}

    const Properties& properties() const { return properties_; }

    // The text of a value: "NaN", "+∞" and "-∞" for the values that are not finite.
    std::string string(double value) const;
    // The value of typed text, or nothing when the formatter does not read it: empty
    // text, no number, not-a-number or infinite text, a number too large for a double,
    // a fraction where floats are not allowed, or a value outside the limits.
    std::optional<double> number(std::string_view text) const;

    // Closed limits on what number() accepts; none by default.
    void setMinimum(std::optional<double> minimum) { minimum_ = minimum; }
    void setMaximum(std::optional<double> maximum) { maximum_ = maximum; }
    std::optional<double> minimum() const { return minimum_; }
    std::optional<double> maximum() const { return maximum_; }

private:
    Properties properties_;
    std::optional<double> minimum_;
    std::optional<double> maximum_;
};

// Whole numbers only (the export width; the export sheet sets its limits).
NumberFormatter& integerFormatter();
// Fixed point with exactly two fraction digits, read leniently (angles, amounts, log σ).
NumberFormatter& fixedFormatter();
// Scientific notation with exactly six significant digits, read leniently (μ, range ends).
NumberFormatter& scientificFormatter();

}  // namespace orbelle::app
