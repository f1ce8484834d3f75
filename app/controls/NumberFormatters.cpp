// Formatting through formatC (C locale) and parsing with std::from_chars, which
// ignores the locale by definition; the grammar is checked by hand first so that
// "nan", "inf" and hexadecimal text, which from_chars would take, are refused.
#include "app/controls/NumberFormatters.h"

#include "app/controls/CFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace orbelle::app {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Drops trailing zeros of a fraction down to `keep` fraction digits (and the point
// when none stays).
std::string trimFraction(std::string text, int keep) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return text;
    std::size_t end = text.size();
    while (end > point + 1 + std::size_t(keep) && text[end - 1] == '0')
        --end;
    if (end == point + 1)
        end = point;
    text.resize(end);
    return text;
}

// "-0.00" and the like: a value that rounds to zero shows no sign.
std::string unsignedZero(std::string text) {
    if (!text.empty() && text[0] == '-' && text.find_first_of("123456789") == std::string::npos)
        text.erase(0, 1);
    return text;
}

}  // namespace

std::string NumberFormatter::string(double value) const {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+∞" : "-∞";
    const Properties& p = properties_;
    if (p.numberStyle == Style::scientific) {
        // Mantissa with the significant digits, then "E" and the plain exponent: 1.23456E-4.
        const int digits = p.usesSignificantDigits ? std::max(1, p.maximumSignificantDigits)
                                                   : 1 + std::max(0, p.maximumFractionDigits);
        const int keep = p.usesSignificantDigits ? std::max(0, p.minimumSignificantDigits - 1)
                                                 : std::max(0, p.minimumFractionDigits);
        const std::string text = formatC("%.*e", digits - 1, value);
        const std::size_t e = text.find('e');
        std::string mantissa = trimFraction(text.substr(0, e), keep);
        const long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
        if (value == 0)
            mantissa = unsignedZero(mantissa);
        return mantissa + "E" + std::to_string(exponent);
    }
    const int digits = p.allowsFloats ? std::max(0, p.maximumFractionDigits) : 0;
    const int keep = p.allowsFloats ? std::min(digits, std::max(0, p.minimumFractionDigits)) : 0;
    if (std::fabs(value) >= fixedLimit()) {
        const std::string text = formatC("%.*e", digits, value);
        const std::size_t e = text.find('e');
        const long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
        return trimFraction(text.substr(0, e), keep) + "E" + std::to_string(exponent);
    }
    return unsignedZero(trimFraction(formatC("%.*f", digits, value), keep));
}

double NumberFormatter::fixedLimit() const {
    const Properties& p = properties_;
    if (p.numberStyle == Style::scientific)
        return std::numeric_limits<double>::infinity();
    const int fraction = p.allowsFloats ? std::clamp(p.maximumFractionDigits, 0, fixedDigits - 1) : 0;
    return std::pow(10.0, fixedDigits - fraction);
}

std::optional<double> NumberFormatter::number(std::string_view text) const {
    const Properties& p = properties_;
    if (text.size() > maxTextLength)
        return std::nullopt;
    std::string s(text);
    if (p.lenient) {
        // Lenient reading: blanks around the number, the typographic minus sign.
        std::size_t first = 0, last = s.size();
        while (first < last && isSpace(s[first]))
            ++first;
        while (last > first && isSpace(s[last - 1]))
            --last;
        s = s.substr(first, last - first);
        for (std::size_t at; (at = s.find("\u2212")) != std::string::npos;)
            s.replace(at, std::string_view("\u2212").size(), "-");
    }

    // sign? (digits ('.' digits?)? | '.' digits) (('e'|'E') sign? digits)?
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const std::size_t start = i;
    std::size_t whole = 0, fraction = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++whole;
    bool point = false;
    if (i < s.size() && s[i] == '.') {
        point = true;
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++fraction;
    }
    if (whole + fraction == 0)
        return std::nullopt;
    bool exponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        exponent = true;
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        std::size_t digits = 0;
        while (j < s.size() && isDigit(s[j]))
            ++j, ++digits;
        if (digits == 0)
            return std::nullopt;
        i = j;
    }
    if (i != s.size())
        return std::nullopt;
    if (!p.allowsFloats && (point || exponent))
        return std::nullopt;
    // Exponents are read by the scientific style, or by any lenient formatter.
    if (exponent && !p.lenient && p.numberStyle != Style::scientific)
        return std::nullopt;

    double value = 0;
    const char* begin = s.data() + start;
    const char* end = s.data() + s.size();
    const auto [ptr, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    if (negative)
        value = -value;
    if (std::fabs(value) >= fixedLimit())
        return std::nullopt;
    if ((minimum_ && value < *minimum_) || (maximum_ && value > *maximum_))
        return std::nullopt;
    return value;
}

// Function-local statics: made once, on first use, safely under concurrent first use,
// and never destroyed before the process ends.
NumberFormatter& integerFormatter() {
    static NumberFormatter* formatter = [] {
        NumberFormatter::Properties p;
        p.allowsFloats = false;
        return new NumberFormatter(p);
    }();
    return *formatter;
}

NumberFormatter& fixedFormatter() {
    static NumberFormatter* formatter = [] {
        NumberFormatter::Properties p;
        p.minimumFractionDigits = 2;
        p.maximumFractionDigits = 2;
        p.lenient = true;
        return new NumberFormatter(p);
    }();
    return *formatter;
}

NumberFormatter& scientificFormatter() {
    static NumberFormatter* formatter = [] {
        NumberFormatter::Properties p;
        p.numberStyle = NumberFormatter::Style::scientific;
        p.usesSignificantDigits = true;
        p.minimumSignificantDigits = 6;
        p.maximumSignificantDigits = 6;
        p.lenient = true;
        return new NumberFormatter(p);
    }();
    return *formatter;
}

}  // namespace orbelle::app
