// The setting enumerations: titles, keys, defaults, case lists and groups, and the
// reader of the stored values. Titles are UTF-8 and compared byte for byte.
#include "data/Preference.h"

#include "platform/DefaultsStore.h"

#include <array>

namespace orbelle::data {

namespace {

// Walks the list in order and gives the first case whose title equals the whole text, so matching
// is case-sensitive: "Hammer" finds Projection::hammer, "hammer" finds nothing. Only the cases in
// the array passed in are tried; an enumerator left out of its array still has a title but can't
// be read back from it.
template <typename E, std::size_t N>
std::optional<E> findTitle(const std::array<E, N>& cases, std::string_view text) {
    for (const E value : cases)
        if (Preference<E>::title(value) == text)
            return value;
    // An empty text also ends here, because none of the listed cases has an empty title.
    return std::nullopt;
}

// Shared body of the storedValue() functions: key to stored text, text to case through fromTitle,
// and the default when either step gives nothing. Nothing is cached here, so each call asks the
// store again.
template <typename E>
E readStored() {
    // The optional owns the text while fromTitle looks at it through a string_view. The result is
    // a plain enum value, so nothing refers to the text after the return.
    const std::optional<std::string> stored = platform::DefaultsStore::standard().stringForKey(Preference<E>::key);
    if (stored)
        if (const std::optional<E> value = Preference<E>::fromTitle(*stored))
            return *value;
    // Reached when nothing is stored and also when the stored text matches no title. Rewording a
    // title therefore turns values saved under the old wording into the default, without an error;
    // the stored text itself is left as it is.
    return Preference<E>::defaultValue;
}

// These arrays serve both allCases() and fromTitle(). The element count is deduced from the list,
// so the compiler doesn't notice a missing enumerator: a new one has to be added here as well as
// to title(), at its place in the declaration order, which allCases() promises.
constexpr std::array projections{Projection::mollweide, Projection::hammer,   Projection::lambert,
                                 Projection::isometric, Projection::gnomonic, Projection::mercator,
                                 Projection::cylindrical, Projection::werner};
constexpr std::array orientations{Orientation::free,          Orientation::equator,
                                  Orientation::north,         Orientation::south,
                                  Orientation::eclipticEquator, Orientation::eclipticNorth,
                                  Orientation::eclipticSouth};
constexpr std::array dataSources{DataSource::i, DataSource::q, DataSource::u, DataSource::e, DataSource::b,
                                 DataSource::p, DataSource::x, DataSource::y, DataSource::v};
constexpr std::array convolutions{DataConvolution::none, DataConvolution::polarization, DataConvolution::vector};
constexpr std::array colorSchemes{ColorScheme::planck, ColorScheme::cmb,  ColorScheme::grey, ColorScheme::hot,
                                  ColorScheme::cold,   ColorScheme::freq, ColorScheme::grv,  ColorScheme::bgry};
constexpr std::array dataTransforms{DataTransform::none,     DataTransform::log,      DataTransform::asinh,
                                    DataTransform::atan,     DataTransform::tanh,     DataTransform::equalize,
                                    DataTransform::normalize};
constexpr std::array appearances{Appearance::dark, Appearance::light, Appearance::system};
constexpr std::array boundsModifiers{BoundsModifier::full, BoundsModifier::symmetric, BoundsModifier::positive,
                                     BoundsModifier::negative};

// The group arrays are separate lists, so a new enumerator joins a group only when it is added
// here too. Orientation::free is in neither orientation group: the two hold six of the seven
// cases.
constexpr std::array mapFrame{Orientation::equator, Orientation::north, Orientation::south};
constexpr std::array ecliptic{Orientation::eclipticEquator, Orientation::eclipticNorth, Orientation::eclipticSouth};
// The three source groups split the nine data sources without overlap: one here, five for
// polarization, three for the vector field.
constexpr std::array temperature{DataSource::i};
constexpr std::array polarization{DataSource::q, DataSource::u, DataSource::e, DataSource::b, DataSource::p};
constexpr std::array vectorField{DataSource::x, DataSource::y, DataSource::v};
// DataTransform::none is in neither this group nor rankedTransforms, so code that builds a list of
// choices from the two has to offer it separately.
constexpr std::array functions{DataTransform::log, DataTransform::asinh, DataTransform::atan, DataTransform::tanh};
constexpr std::array rankedTransforms{DataTransform::equalize, DataTransform::normalize};

}  // namespace

// The keys are initialised at compile time (constinit), so code that runs during
// static initialisation elsewhere can already read them. Clang 14 cannot evaluate
// libstdc++'s std::string constructor at compile time; there the keys are made
// first among the program's own static objects instead.
#if defined(__clang__) && __clang_major__ < 15
#define ORBELLE_KEY [[gnu::init_priority(101)]] const std::string
#else
// With constinit, a key that can't be built at compile time is a compile error instead of a late
// initialisation. With libstdc++ that limits a key to the 15 characters a string holds without
// allocating; the longest here, "boundsModifier", has 14.
#define ORBELLE_KEY constinit const std::string
#endif

// ---- Projection ----
ORBELLE_KEY Preference<Projection>::key = "projection";
// The header declares this member without its value, so other source files can read it at run time
// but can't use it in a constant expression. The initialiser is a constant, so the value is in
// place before any dynamic initialisation.
const Projection Preference<Projection>::defaultValue = Projection::mollweide;
// The span views the static array above and copies nothing, so it stays valid for the whole run.
std::span<const Projection> Preference<Projection>::allCases() { return projections; }
std::string_view Preference<Projection>::title(Projection value) {
    // There is no default label, which lets a compiler that checks enum switches point out a case
    // added without a title.
    switch (value) {
    case Projection::mollweide: return "Mollweide";
    case Projection::hammer: return "Hammer";
    case Projection::lambert: return "Lambert";
    case Projection::isometric: return "Isometric";
    case Projection::gnomonic: return "Gnomonic";
    case Projection::mercator: return "Mercator";
    // The literal is split because a hex escape takes in every hex digit that follows, and "e" is
    // one: "\xA9e" would be read as a single escape. Joined, the pieces give the bytes C3 A9 for é
    // and then a plain e. A text that spells é as e plus a combining accent has other bytes and
    // doesn't match.
    case Projection::cylindrical: return "Plate Carr\xC3\xA9" "e";  // é is U+00E9
    case Projection::werner: return "Werner";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return {};
}
std::optional<Projection> Preference<Projection>::fromTitle(std::string_view text) {
    return findTitle(projections, text);
}
Projection Preference<Projection>::storedValue() { return readStored<Projection>(); }

// Kept apart from title() because the two texts differ by more than capitals: cylindrical is
// "cylindrical" here and "Plate Carrée" there. A title can be reworded without touching these
// names, which have to agree with the kernel names.
std::string_view caseName(Projection projection) {
    switch (projection) {
    case Projection::mollweide: return "mollweide";
    case Projection::hammer: return "hammer";
    case Projection::lambert: return "lambert";
    case Projection::isometric: return "isometric";
    case Projection::gnomonic: return "gnomonic";
    case Projection::mercator: return "mercator";
    case Projection::cylindrical: return "cylindrical";
    case Projection::werner: return "werner";
    }
    return {};
}

// ---- Orientation ----
ORBELLE_KEY Preference<Orientation>::key = "orientation";
// The default is not the first enumerator: a value-initialised Orientation{} is free, so code that
// needs the default has to read it from here.
const Orientation Preference<Orientation>::defaultValue = Orientation::equator;
std::span<const Orientation> Preference<Orientation>::allCases() { return orientations; }
std::string_view Preference<Orientation>::title(Orientation value) {
    switch (value) {
    case Orientation::free: return "As Specified";
    case Orientation::equator: return "Equator";
    case Orientation::north: return "North Pole";
    case Orientation::south: return "South Pole";
    case Orientation::eclipticEquator: return "Ecliptic";
    case Orientation::eclipticNorth: return "Ecliptic North";
    case Orientation::eclipticSouth: return "Ecliptic South";
    }
    return {};
}
std::optional<Orientation> Preference<Orientation>::fromTitle(std::string_view text) {
    return findTitle(orientations, text);
}
Orientation Preference<Orientation>::storedValue() { return readStored<Orientation>(); }

// ---- DataSource ----
ORBELLE_KEY Preference<DataSource>::key = "dataSource";
const DataSource Preference<DataSource>::defaultValue = DataSource::i;
std::span<const DataSource> Preference<DataSource>::allCases() { return dataSources; }
// These are the menu texts, not column names: fromTitle accepts "Temperature I" but not "I". Names
// from a file go through dataSourceFromColumn.
std::string_view Preference<DataSource>::title(DataSource value) {
    switch (value) {
    case DataSource::i: return "Temperature I";
    case DataSource::q: return "Polarization Q";
    case DataSource::u: return "Polarization U";
    case DataSource::e: return "Polarization E";
    case DataSource::b: return "Polarization B";
    case DataSource::p: return "Polarization P";
    case DataSource::x: return "Vector Field X";
    case DataSource::y: return "Vector Field Y";
    case DataSource::v: return "Vector Field V";
    }
    return {};
}
std::optional<DataSource> Preference<DataSource>::fromTitle(std::string_view text) {
    return findTitle(dataSources, text);
}
DataSource Preference<DataSource>::storedValue() { return readStored<DataSource>(); }

// ---- DataConvolution ----
ORBELLE_KEY Preference<DataConvolution>::key = "convolution";
const DataConvolution Preference<DataConvolution>::defaultValue = DataConvolution::none;
std::span<const DataConvolution> Preference<DataConvolution>::allCases() { return convolutions; }
std::string_view Preference<DataConvolution>::title(DataConvolution value) {
    switch (value) {
    // DataTransform::none has the same title. The two don't clash, since each enumeration searches
    // its own list and is stored under its own key.
    case DataConvolution::none: return "None";
    case DataConvolution::polarization: return "Polarization";
    case DataConvolution::vector: return "Vector Field";
    }
    return {};
}
std::optional<DataConvolution> Preference<DataConvolution>::fromTitle(std::string_view text) {
    return findTitle(convolutions, text);
}
DataConvolution Preference<DataConvolution>::storedValue() { return readStored<DataConvolution>(); }

// ---- ColorScheme ----
ORBELLE_KEY Preference<ColorScheme>::key = "colorScheme";
const ColorScheme Preference<ColorScheme>::defaultValue = ColorScheme::planck;
std::span<const ColorScheme> Preference<ColorScheme>::allCases() { return colorSchemes; }
std::string_view Preference<ColorScheme>::title(ColorScheme value) {
    switch (value) {
    case ColorScheme::planck: return "Planck";
    case ColorScheme::cmb: return "HEALPix CMB";
    case ColorScheme::grey: return "Greyscale";
    case ColorScheme::hot: return "Hot";
    case ColorScheme::cold: return "Cold";
    case ColorScheme::freq: return "Frequency Map";
    case ColorScheme::grv: return "GRV";
    case ColorScheme::bgry: return "BGRY";
    }
    return {};
}
std::optional<ColorScheme> Preference<ColorScheme>::fromTitle(std::string_view text) {
    return findTitle(colorSchemes, text);
}
ColorScheme Preference<ColorScheme>::storedValue() { return readStored<ColorScheme>(); }

// ---- DataTransform ----
ORBELLE_KEY Preference<DataTransform>::key = "dataTransform";
const DataTransform Preference<DataTransform>::defaultValue = DataTransform::none;
std::span<const DataTransform> Preference<DataTransform>::allCases() { return dataTransforms; }
std::string_view Preference<DataTransform>::title(DataTransform value) {
    switch (value) {
    case DataTransform::none: return "None";
    case DataTransform::log: return "Log";
    case DataTransform::asinh: return "Arcsinh";
    case DataTransform::atan: return "Arctan";
    case DataTransform::tanh: return "Tanh";
    case DataTransform::equalize: return "Equalized";
    case DataTransform::normalize: return "Normalized";
    }
    return {};
}
std::optional<DataTransform> Preference<DataTransform>::fromTitle(std::string_view text) {
    return findTitle(dataTransforms, text);
}
DataTransform Preference<DataTransform>::storedValue() { return readStored<DataTransform>(); }

// μ is U+03BC, σ is U+03C3.
std::string_view formula(DataTransform transform) {
    // These labels are for display only: fromTitle doesn't know them, so "ln[x-μ]" can't be read
    // back as log, whose stored text is "Log". The cases without a written formula repeat their
    // titles.
    switch (transform) {
    case DataTransform::none: return "None";
    // No split is needed after the escape here, as "]" is not a hex digit; the same goes for ")"
    // in the labels below.
    case DataTransform::log: return "ln[x-\xCE\xBC]";
    case DataTransform::asinh: return "asinh[(x-\xCE\xBC)/\xCF\x83]";
    case DataTransform::atan: return "atan[(x-\xCE\xBC)/\xCF\x83]";
    case DataTransform::tanh: return "tanh[(x-\xCE\xBC)/\xCF\x83]";
    case DataTransform::equalize: return "Equalized";
    case DataTransform::normalize: return "Normalized";
    }
    return {};
}

// ---- Appearance ----
ORBELLE_KEY Preference<Appearance>::key = "appearance";
// The default is the last enumerator, so it differs from a value-initialised Appearance{}, which
// is dark.
const Appearance Preference<Appearance>::defaultValue = Appearance::system;
std::span<const Appearance> Preference<Appearance>::allCases() { return appearances; }
std::string_view Preference<Appearance>::title(Appearance value) {
    switch (value) {
    case Appearance::dark: return "Dark Mode";
    case Appearance::light: return "Light Mode";
    case Appearance::system: return "System Mode";
    }
    return {};
}
std::optional<Appearance> Preference<Appearance>::fromTitle(std::string_view text) {
    return findTitle(appearances, text);
}
Appearance Preference<Appearance>::storedValue() { return readStored<Appearance>(); }

// ---- BoundsModifier ----
// Not a stored setting: nothing writes this key; it exists because every
// enumeration has one.
ORBELLE_KEY Preference<BoundsModifier>::key = "boundsModifier";
const BoundsModifier Preference<BoundsModifier>::defaultValue = BoundsModifier::full;
std::span<const BoundsModifier> Preference<BoundsModifier>::allCases() { return boundsModifiers; }
std::string_view Preference<BoundsModifier>::title(BoundsModifier value) {
    switch (value) {
    case BoundsModifier::full: return "Full";
    case BoundsModifier::symmetric: return "Symmetric";
    case BoundsModifier::positive: return "Positive";
    case BoundsModifier::negative: return "Negative";
    }
    return {};
}
std::optional<BoundsModifier> Preference<BoundsModifier>::fromTitle(std::string_view text) {
    return findTitle(boundsModifiers, text);
}
// While the store has no text under this key, the result is full.
BoundsModifier Preference<BoundsModifier>::storedValue() { return readStored<BoundsModifier>(); }

namespace groups {
// Like allCases(), the group functions return views of static arrays, so callers may keep the
// spans but can't change the elements.
std::span<const Orientation> mapFrameGroup() { return mapFrame; }
std::span<const Orientation> eclipticGroup() { return ecliptic; }
std::span<const DataSource> temperatureGroup() { return temperature; }
std::span<const DataSource> polarizationGroup() { return polarization; }
std::span<const DataSource> vectorGroup() { return vectorField; }
std::span<const DataTransform> functionGroup() { return functions; }
std::span<const DataTransform> rankedGroup() { return rankedTransforms; }
}  // namespace groups

}  // namespace orbelle::data
