// The setting enumerations: exact titles, keys, defaults, case lists and groups,
// and reading stored values from a settings file of the test's own.
#include "data/Preference.h"
#include "platform/DefaultsStore.h"
#include "tests/support/ScratchSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelle::data {
namespace {

// Compares the setting enumerations with literals written out here, then checks how text in the
// defaults store turns back into a case. The table tests need no store; the StoredValue tests
// write raw values through store() under a key and read them with Preference<E>::storedValue(),
// which gives the default when the text is not an exact title. Titles and keys are what a settings
// file holds, so changing one makes choices saved earlier unreadable. The helpers walk allCases()
// and therefore cover just the cases listed there.
template <typename E>
std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const E value : Preference<E>::allCases())
        out.emplace_back(title(value));
    return out;
}

TEST(Preference, TitlesInDeclarationOrder) {
    // The last "e" stands in a literal of its own because a hex escape takes in every hex digit
    // that follows: "\xA9e" would be read as one escape. Adjacent literals are joined only after
    // escapes are resolved.
    EXPECT_EQ(titles<Projection>(), (std::vector<std::string>{"Mollweide", "Hammer", "Lambert", "Isometric",
                                                              "Gnomonic", "Mercator", "Plate Carr\xC3\xA9"
                                                                                      "e",
                                                              "Werner"}));
    EXPECT_EQ(titles<Orientation>(), (std::vector<std::string>{"As Specified", "Equator", "North Pole", "South Pole",
                                                               "Ecliptic", "Ecliptic North", "Ecliptic South"}));
    EXPECT_EQ(titles<DataSource>(),
              (std::vector<std::string>{"Temperature I", "Polarization Q", "Polarization U", "Polarization E",
                                        "Polarization B", "Polarization P", "Vector Field X", "Vector Field Y",
                                        "Vector Field V"}));
    EXPECT_EQ(titles<DataConvolution>(), (std::vector<std::string>{"None", "Polarization", "Vector Field"}));
    EXPECT_EQ(titles<ColorScheme>(), (std::vector<std::string>{"Planck", "HEALPix CMB", "Greyscale", "Hot", "Cold",
                                                               "Frequency Map", "GRV", "BGRY"}));
    EXPECT_EQ(titles<DataTransform>(), (std::vector<std::string>{"None", "Log", "Arcsinh", "Arctan", "Tanh",
                                                                 "Equalized", "Normalized"}));
    EXPECT_EQ(titles<Appearance>(), (std::vector<std::string>{"Dark Mode", "Light Mode", "System Mode"}));
    EXPECT_EQ(titles<BoundsModifier>(), (std::vector<std::string>{"Full", "Symmetric", "Positive", "Negative"}));

    EXPECT_EQ(Preference<Projection>::allCases().front(), Projection::mollweide);
    // The first case is not always the default: free heads this list, while the default
    // orientation is equator.
    EXPECT_EQ(Preference<Orientation>::allCases().front(), Orientation::free);
    // "Plate Carrée" is 13 bytes: é is the one character U+00E9, not e + U+0301.
    EXPECT_EQ(title(Projection::cylindrical).size(), 13u);
}

template <typename E>
void expectTitlesRoundTrip() {
    // The round trip also catches two cases that share a title, since fromTitle() can return only
    // one of them.
    for (const E value : Preference<E>::allCases()) {
        SCOPED_TRACE(std::string(title(value)));
        EXPECT_EQ(fromTitle<E>(title(value)), value);
    }
}

TEST(Preference, FromTitleIsExact) {
    expectTitlesRoundTrip<Projection>();
    expectTitlesRoundTrip<Orientation>();
    expectTitlesRoundTrip<DataSource>();
    expectTitlesRoundTrip<DataConvolution>();
    expectTitlesRoundTrip<ColorScheme>();
    expectTitlesRoundTrip<DataTransform>();
    expectTitlesRoundTrip<Appearance>();
    expectTitlesRoundTrip<BoundsModifier>();
    // There is no trimming, case folding or accent matching. A miss is reported as nullopt and not
    // as the default; falling back is left to storedValue().
    for (const char* text : {"hammer", "Hammer ", " Hammer", "HAMMER", "", "Plate Carree", "Plate Carre\xCC\x81"})
        EXPECT_EQ(fromTitle<Projection>(text), std::nullopt) << text;
    EXPECT_EQ(fromTitle<DataSource>("TEMPERATURE"), std::nullopt);  // column names are not titles
}

TEST(Preference, KeysAndDefaults) {
    // The keys are fixed text, not derived from the type names: DataConvolution, for one, is
    // stored under "convolution".
    EXPECT_EQ(Preference<Projection>::key, "projection");
    EXPECT_EQ(Preference<Orientation>::key, "orientation");
    EXPECT_EQ(Preference<DataSource>::key, "dataSource");
    EXPECT_EQ(Preference<DataConvolution>::key, "convolution");
    EXPECT_EQ(Preference<ColorScheme>::key, "colorScheme");
    EXPECT_EQ(Preference<DataTransform>::key, "dataTransform");
    EXPECT_EQ(Preference<Appearance>::key, "appearance");
    EXPECT_EQ(Preference<Projection>::defaultValue, Projection::mollweide);
    // Defaults are checked apart from the case order, because here the default is the second case
    // and for Appearance it is the last.
    EXPECT_EQ(Preference<Orientation>::defaultValue, Orientation::equator);
    EXPECT_EQ(Preference<DataSource>::defaultValue, DataSource::i);
    EXPECT_EQ(Preference<DataConvolution>::defaultValue, DataConvolution::none);
    EXPECT_EQ(Preference<ColorScheme>::defaultValue, ColorScheme::planck);
    EXPECT_EQ(Preference<DataTransform>::defaultValue, DataTransform::none);
    EXPECT_EQ(Preference<Appearance>::defaultValue, Appearance::system);
    EXPECT_EQ(Preference<BoundsModifier>::defaultValue, BoundsModifier::full);
}

TEST(Preference, GroupsFormulasAndCaseNames) {
    using V = std::vector<Orientation>;
    // Begin and end come from two separate calls, which works only while both refer to the same
    // storage. A group returned as a new container each time would give iterators that do not
    // belong together.
    EXPECT_EQ(V(groups::mapFrameGroup().begin(), groups::mapFrameGroup().end()),
              (V{Orientation::equator, Orientation::north, Orientation::south}));
    // With the group above this covers six of the seven orientations; free belongs to neither.
    EXPECT_EQ(V(groups::eclipticGroup().begin(), groups::eclipticGroup().end()),
              (V{Orientation::eclipticEquator, Orientation::eclipticNorth, Orientation::eclipticSouth}));
    using S = std::vector<DataSource>;
    // The three source groups split all nine cases without overlap: 1 + 5 + 3.
    EXPECT_EQ(S(groups::temperatureGroup().begin(), groups::temperatureGroup().end()), (S{DataSource::i}));
    EXPECT_EQ(S(groups::polarizationGroup().begin(), groups::polarizationGroup().end()),
              (S{DataSource::q, DataSource::u, DataSource::e, DataSource::b, DataSource::p}));
    EXPECT_EQ(S(groups::vectorGroup().begin(), groups::vectorGroup().end()),
              (S{DataSource::x, DataSource::y, DataSource::v}));
    using T = std::vector<DataTransform>;
    // Four functions and two ranked transforms leave only none outside the groups, out of seven
    // cases.
    EXPECT_EQ(T(groups::functionGroup().begin(), groups::functionGroup().end()),
              (T{DataTransform::log, DataTransform::asinh, DataTransform::atan, DataTransform::tanh}));
    EXPECT_EQ(T(groups::rankedGroup().begin(), groups::rankedGroup().end()),
              (T{DataTransform::equalize, DataTransform::normalize}));

    // μ U+03BC = CE BC, σ U+03C3 = CF 83.
    EXPECT_EQ(formula(DataTransform::none), "None");
    // No split literal is needed in these formulas: the character after each escape is "]", ")" or
    // a backslash, none of them a hex digit.
    EXPECT_EQ(formula(DataTransform::log), "ln[x-\xCE\xBC]");
    EXPECT_EQ(formula(DataTransform::asinh), "asinh[(x-\xCE\xBC)/\xCF\x83]");
    EXPECT_EQ(formula(DataTransform::atan), "atan[(x-\xCE\xBC)/\xCF\x83]");
    EXPECT_EQ(formula(DataTransform::tanh), "tanh[(x-\xCE\xBC)/\xCF\x83]");
    EXPECT_EQ(formula(DataTransform::equalize), "Equalized");
    EXPECT_EQ(formula(DataTransform::normalize), "Normalized");

    std::vector<std::string> names;
    for (const Projection p : Preference<Projection>::allCases())
        names.emplace_back(caseName(p));
    // Case names are a separate set of strings from the titles: cylindrical is titled "Plate
    // Carrée", and that title is what gets stored.
    EXPECT_EQ(names, (std::vector<std::string>{"mollweide", "hammer", "lambert", "isometric", "gnomonic", "mercator",
                                               "cylindrical", "werner"}));
}

// Points the defaults store at an empty file of this process.
class StoredValue : public testing::Test {
protected:
    // The settings_ member is built before SetUp runs. A fatal failure here keeps the test body
    // from running, so no test goes on to write to a store that is not the scratch file.
    void SetUp() override { ASSERT_TRUE(settings_.isValid()); }
    // This is the shared store, not one owned by the fixture; values set through it are what
    // storedValue() reads.
    platform::DefaultsStore& store() { return platform::DefaultsStore::standard(); }
    test::ScratchSettings settings_;
};

TEST_F(StoredValue, NothingStoredGivesTheDefault) {
    // Nothing has been written in this test. Each test gets a new fixture with its own settings_,
    // so values from another test do not show up here.
    EXPECT_EQ(Preference<Projection>::storedValue(), Projection::mollweide);
    EXPECT_EQ(Preference<Orientation>::storedValue(), Orientation::equator);
    EXPECT_EQ(Preference<DataSource>::storedValue(), DataSource::i);
    EXPECT_EQ(Preference<ColorScheme>::storedValue(), ColorScheme::planck);
    EXPECT_EQ(Preference<DataTransform>::storedValue(), DataTransform::none);
    EXPECT_EQ(Preference<Appearance>::storedValue(), Appearance::system);
    EXPECT_EQ(Preference<DataConvolution>::storedValue(), DataConvolution::none);
    EXPECT_EQ(Preference<BoundsModifier>::storedValue(), BoundsModifier::full);
}

TEST_F(StoredValue, ExactTitlesOnlyAndTheStoreIsLeftAlone) {
    struct Case {
        const char* stored;
        Projection expected;
    };
    const Case cases[] = {
        {"Hammer", Projection::hammer},
        {"Plate Carr\xC3\xA9" "e", Projection::cylindrical},
        {"hammer", Projection::mollweide},
        {"Hammer ", Projection::mollweide},
        {"", Projection::mollweide},
        {"mollweide", Projection::mollweide},
    };
    // The rows share one key, and each write replaces the one before. The rejected "hammer"
    // follows an accepted title, so an answer left over from an earlier row would show as
    // cylindrical.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store().setString("projection", c.stored);
        EXPECT_EQ(Preference<Projection>::storedValue(), c.expected);
        // Checked after the read: falling back to the default must not write it over text that was
        // not recognised.
        EXPECT_EQ(store().stringForKey("projection"), std::string(c.stored));
    }
    // A value of another type is no title.
    store().setBool("projection", true);
    EXPECT_EQ(Preference<Projection>::storedValue(), Projection::mollweide);
}

TEST_F(StoredValue, EveryTitleReadsBackAfterReopening) {
    for (const ColorScheme scheme : Preference<ColorScheme>::allCases()) {
        store().setString("colorScheme", std::string(title(scheme)));
        // The reload stands between write and read so that the value has to come back from the
        // settings file and not from memory.
        store().reload();
        EXPECT_EQ(Preference<ColorScheme>::storedValue(), scheme);
    }
    // Puts a title with bytes outside ASCII through the file as well, which none of the colour
    // scheme titles does.
    store().setString("projection", "Plate Carr\xC3\xA9" "e");
    store().setString("dataSource", "Vector Field V");
    store().setString("appearance", "Dark Mode");
    store().reload();
    EXPECT_EQ(Preference<Projection>::storedValue(), Projection::cylindrical);
    EXPECT_EQ(Preference<DataSource>::storedValue(), DataSource::v);
    EXPECT_EQ(Preference<Appearance>::storedValue(), Appearance::dark);
    // Keys are separate: nothing else changed.
    EXPECT_EQ(Preference<Orientation>::storedValue(), Orientation::equator);
}

}  // namespace
}  // namespace orbelle::data
