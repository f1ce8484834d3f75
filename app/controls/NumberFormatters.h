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

    // Text longer than this is refused outright (a pasted paragraph is no number). It
    // is long enough for every double written out in full, so that the plain and the
    // exponent spelling of a number are read alike.
    static constexpr std::size_t maxTextLength = 1100;
    // Fixed-point text shows this many digits of a number at most (a double holds 15
    // decimal digits): beyond them, the whole part would be digits the double does not
    // hold, in a field that shows only their tail.
    static constexpr int fixedDigits = 15;

    explicit NumberFormatter(const Properties& properties) : properties_(properties) {}

    const Properties& properties() const { return properties_; }

    // The text of a value: "NaN", "+∞" and "-∞" for the values that are not finite.
    // A fixed-point value beyond fixedLimit() shows in the exponent form, mantissa "E"
    // exponent, with the fraction digits of the fixed form.
    std::string string(double value) const;
    // The value of typed text, or nothing when the formatter does not read it: empty
    // text, no number, not-a-number or infinite text, a number too large for a double,
    // a fraction where floats are not allowed, a fixed-point value of fixedLimit() or
    // more in magnitude, however it is spelled, or a value outside the limits.
    std::optional<double> number(std::string_view text) const;

    // Closed limits on what number() accepts; none by default.
    void setMinimum(std::optional<double> minimum) { minimum_ = minimum; }
    void setMaximum(std::optional<double> maximum) { maximum_ = maximum; }
    std::optional<double> minimum() const { return minimum_; }
    std::optional<double> maximum() const { return maximum_; }

    // The magnitude from which the fixed-point style takes no value: 10 to the power of
    // fixedDigits less its fraction digits. The scientific style has none.
    double fixedLimit() const;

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
