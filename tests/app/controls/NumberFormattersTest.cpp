// The three shared number formatters (texts, accepted and refused input, limits,
// the C locale under a decimal-comma locale) and the number field that shows and
// commits a bound value through one of them.
#include "tests/app/support/CommaLocale.h"
#include "app/controls/NumberField.h"
#include "app/controls/NumberFormatters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace orbelle::app {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

enum class Which { integer, fixed, scientific };

NumberFormatter& formatter(Which which) {
    switch (which) {
    case Which::integer: return integerFormatter();
    case Which::fixed: return fixedFormatter();
    case Which::scientific: return scientificFormatter();
    }
    return fixedFormatter();
}

struct TextCase {
    Which which;
    double value;
    const char* text;
};

// Two fraction digits exactly; six significant digits exactly, mantissa "E" exponent.
const TextCase textCases[] = {
    {Which::fixed, 45, "45.00"},
    {Which::fixed, -12.5, "-12.50"},
    {Which::fixed, 0.125, "0.12"},        // the double 0.125 rounds half to even
    {Which::fixed, -0.004, "0.00"},       // no sign on a value shown as zero
    {Which::fixed, 1e6, "1000000.00"},    // no grouping
    {Which::fixed, nan, "NaN"},
    {Which::fixed, -inf, "-∞"},
    {Which::scientific, 0.000123456, "1.23456E-4"},
    {Which::scientific, 1, "1.00000E0"},
    {Which::scientific, -2.5e10, "-2.50000E10"},
    {Which::scientific, 123456789, "1.23457E8"},
    {Which::scientific, 0, "0.00000E0"},
    {Which::scientific, inf, "+∞"},
    {Which::integer, 1920, "1920"},
    {Which::integer, -7, "-7"},
    {Which::integer, 16384, "16384"},
};

void expectTexts() {
    for (const TextCase& c : textCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatter(c.which).string(c.value), c.text);
    }
}

TEST(NumberFormatters, FormatWithTheirDigits) { expectTexts(); }

struct ParseCase {
    Which which;
    std::string text;
    std::optional<double> value;  // nothing: refused
};

const ParseCase parseCases[] = {
    // Lenient reading: blanks, a plus or typographic minus, a bare point, exponents.
    {Which::fixed, "45", 45},
    {Which::fixed, " 45.5 ", 45.5},
    {Which::fixed, "+3", 3},
    {Which::fixed, "-.5", -0.5},
    {Which::fixed, "5.", 5},
    {Which::fixed, "1.234", 1.234},  // read in full, shown with two digits
    {Which::fixed, "1e3", 1000},
    {Which::fixed, "\u22127", -7},
    {Which::fixed, "120", 120},      // no limits of its own
    {Which::scientific, "1.23456E-4", 1.23456e-4},
    {Which::scientific, "1.23456e-4", 1.23456e-4},
    {Which::scientific, "-2", -2},
    {Which::scientific, "1e308", 1e308},
    // Refused by every formatter.
    {Which::fixed, "", std::nullopt},
    {Which::fixed, "   ", std::nullopt},
    {Which::fixed, "abc", std::nullopt},
    {Which::fixed, "12abc", std::nullopt},
    {Which::fixed, "1,5", std::nullopt},  // a decimal comma is no decimal point here
    {Which::fixed, "1 000", std::nullopt},
    {Which::fixed, "nan", std::nullopt},
    {Which::fixed, "NaN", std::nullopt},
    {Which::scientific, "inf", std::nullopt},
    {Which::scientific, "-infinity", std::nullopt},
    {Which::scientific, "∞", std::nullopt},
    {Which::scientific, "0x10", std::nullopt},
    {Which::scientific, "1e400", std::nullopt},  // beyond a double
    {Which::scientific, "1e", std::nullopt},
    {Which::scientific, "--1", std::nullopt},
    {Which::scientific, ".", std::nullopt},
    {Which::fixed, "3.14 is pi, said the text that somebody pasted into the field by mistake", std::nullopt},
    {Which::fixed, std::string(65, '1'), std::nullopt},
    // Whole numbers only, read strictly.
    {Which::integer, "1920", 1920},
    {Which::integer, "-3", -3},
    {Which::integer, "1.5", std::nullopt},
    {Which::integer, "2.0", std::nullopt},
    {Which::integer, "1e3", std::nullopt},
    {Which::integer, " 5", std::nullopt},
};

void expectParses() {
    for (const ParseCase& c : parseCases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> value = formatter(c.which).number(c.text);
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.value);
        }
    }
}

TEST(NumberFormatters, ReadWhatTheyMayAndRefuseTheRest) {
    expectParses();
    EXPECT_EQ(scientificFormatter().number(std::string(64, '1')), 1.1111111111111111e63);
}

TEST(NumberFormatters, IntegerLimitsHoldForEveryLaterUser) {
    NumberFormatter& f = integerFormatter();
    f.setMinimum(0);
    f.setMaximum(16384);
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"0", 0}, {"16384", 16384}, {"-1", std::nullopt}, {"16385", std::nullopt}, {"1.5", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(integerFormatter().number(text), value);
    }
    f.setMinimum(std::nullopt);
    f.setMaximum(std::nullopt);
    EXPECT_EQ(f.number("-1"), -1);
}

TEST(NumberFormatters, ReadBackWhatTheyShow) {
    for (const double v : {-179.996, 0.005, 33.333, 1e-12, -6.02214076e12, 0.000123456}) {
        SCOPED_TRACE(v);
        const std::optional<double> fixed = fixedFormatter().number(fixedFormatter().string(v));
        ASSERT_TRUE(fixed);
        EXPECT_NEAR(*fixed, v, 0.005 + 1e-9 * std::fabs(v));
        const std::optional<double> sci = scientificFormatter().number(scientificFormatter().string(v));
        ASSERT_TRUE(sci);
        EXPECT_NEAR(*sci, v, 5e-6 * std::fabs(v));
    }
}

TEST(NumberFormatters, TakeBothSpellingsOfANumberAlikeAndShowWhatTheyTakeReadably) {
    const std::string plain300 = "1" + std::string(300, '0');
    const std::string plainLimit = "1" + std::string(13, '0');  // 1e13
    const std::string plainBelow(13, '9');                       // 9999999999999
    struct Case {
        Which which;
        std::string plain, exponent;
        std::optional<double> value;  // of both spellings; nothing: both refused
    };
    const Case cases[] = {
        // Two fraction digits: 13 whole digits at most, the 15 a double holds.
        {Which::fixed, plain300, "1e300", std::nullopt},
        {Which::fixed, plainLimit, "1e13", std::nullopt},
        {Which::fixed, "-" + plainLimit, "-1E13", std::nullopt},
        {Which::fixed, plainBelow, "9.999999999999e12", 9999999999999},
        {Which::fixed, "1000000000000", "1e12", 1e12},
        // Six significant digits in the exponent form: any double, either way.
        {Which::scientific, plain300, "1e300", 1e300},
        {Which::scientific, "0." + std::string(299, '0') + "1", "1e-300", 1e-300},
        {Which::scientific, "-" + plain300, "-1E300", -1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exponent);
        const NumberFormatter& f = formatter(c.which);
        EXPECT_EQ(f.number(c.plain), c.value);
        EXPECT_EQ(f.number(c.exponent), c.value);
        if (c.value) {
            EXPECT_LE(f.string(*c.value).size(), 17u) << f.string(*c.value);
        }
    }
    // A value that reaches a two-digit field from elsewhere shows in the exponent form.
    EXPECT_EQ(fixedFormatter().string(1e300), "1.00E300");
    EXPECT_EQ(fixedFormatter().string(-2.5e13), "-2.50E13");
    EXPECT_EQ(fixedFormatter().string(9999999999999.99), "9999999999999.99");
}

TEST(NumberFormatters, UseTheCLocaleWhateverTheUsersLocale) {
    const test::CommaLocaleScope locale;
    const bool comma = locale.comma();
    if (comma) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5");  // plain printf now writes a decimal comma
        EXPECT_EQ(std::strtod("1,5", nullptr), 1.5);
    }
    expectTexts();
    expectParses();
    NumberField field(fixedFormatter(), "Latitude", 55);
    field.setValue(-12.5);
    EXPECT_EQ(field.text(), "-12.50");
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma could be made; checked under QLocale only";
}

TEST(NumberField, ShowsTheBoundValueAndCommitsWhatTheFormatterReads) {
    QWidget window;
    NumberField field(fixedFormatter(), "Latitude", 55, &window);
    EXPECT_EQ(field.placeholderText(), "Latitude");
    EXPECT_EQ(field.width(), 55);
    EXPECT_TRUE(field.alignment() & Qt::AlignTrailing);
    std::vector<double> committed;
    field.setCommit([&](double v) { committed.push_back(v); });
    field.setValue(45);
    EXPECT_EQ(field.text(), "45.00");

    // Return commits; the field shows the value through the formatter.
    field.setText("120");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&field, &enter);
    EXPECT_EQ(committed, std::vector<double>{120});
    EXPECT_EQ(field.text(), "120.00");

    // Refused text commits nothing and the bound value comes back.
    for (const char* text : {"", "abc", "nan", "inf", "1,5"}) {
        SCOPED_TRACE(text);
        field.setText(text);
        EXPECT_FALSE(field.commitText());
        EXPECT_EQ(field.text(), "45.00");
    }
    EXPECT_EQ(committed.size(), 1u);
}

TEST(NumberField, KeepsWhatTheUserIsTypingWhileFocused) {
    QWidget window;
    NumberField field(scientificFormatter(), "Min", 95, &window);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    field.setFocus();
    QCoreApplication::processEvents();
    if (!field.hasFocus())
        GTEST_SKIP() << "the platform gives no keyboard focus";
    field.setText("-3");
    field.setModified(true);
    field.setValue(2);  // an update while typing
    EXPECT_EQ(field.text(), "-3");
    double committed = 0;
    field.setCommit([&](double v) { committed = v; });
    field.clearFocus();  // losing the focus commits
    EXPECT_EQ(committed, -3);
    field.setValue(2);
    EXPECT_EQ(field.text(), "2.00000E0");
}

}  // namespace
}  // namespace orbelle::app
