// The setting enumerations: closed lists whose title is at once the text shown in
// menus and pickers and the value stored under the enumeration's key.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orbelle::data {

enum class Projection { mollweide, hammer, lambert, isometric, gnomonic, mercator, cylindrical, werner };
enum class Orientation { free, equator, north, south, eclipticEquator, eclipticNorth, eclipticSouth };
enum class DataSource { i, q, u, e, b, p, x, y, v };
enum class DataConvolution { none, polarization, vector };
enum class ColorScheme { planck, cmb, grey, hot, cold, freq, grv, bgry };
enum class DataTransform { none, log, asinh, atan, tanh, equalize, normalize };
enum class Appearance { dark, light, system };
enum class BoundsModifier { full, symmetric, positive, negative };

// Preference<E>: the interface every enumeration offers, as static members.
//   key          the stored key
//   defaultValue the default case
//   allCases()   every case in declaration order
//   title(e)     the case's text value
//   fromTitle(t) the case whose title equals t exactly, or nothing
//   storedValue() the case stored under key (exact title match), else the default
template <typename E>
struct Preference;

#define ORBELLE_DECLARE_PREFERENCE(E)                                  \
    template <>                                                        \
    struct Preference<E> {                                             \
        static const std::string key;                                  \
        static const E defaultValue;                                   \
        static std::span<const E> allCases();                          \
        static std::string_view title(E value);                        \
        static std::optional<E> fromTitle(std::string_view text);      \
        static E storedValue();                                        \
    };

ORBELLE_DECLARE_PREFERENCE(Projection)
ORBELLE_DECLARE_PREFERENCE(Orientation)
ORBELLE_DECLARE_PREFERENCE(DataSource)
ORBELLE_DECLARE_PREFERENCE(DataConvolution)
ORBELLE_DECLARE_PREFERENCE(ColorScheme)
ORBELLE_DECLARE_PREFERENCE(DataTransform)
ORBELLE_DECLARE_PREFERENCE(Appearance)
ORBELLE_DECLARE_PREFERENCE(BoundsModifier)
#undef ORBELLE_DECLARE_PREFERENCE

// The keys of the stored Boolean settings; the enumerations' keys are Preference<E>::key.
namespace keys {
inline constexpr const char* viewFromInside = "viewFromInside";
inline constexpr const char* showColorBar = "showColorBar";
inline constexpr const char* lighting = "lighting";
inline constexpr const char* cursor = "cursor";
}  // namespace keys

// Shorthands: title(Projection::hammer) == "Hammer".
template <typename E>
std::string_view title(E value) { return Preference<E>::title(value); }
template <typename E>
std::optional<E> fromTitle(std::string_view text) { return Preference<E>::fromTitle(text); }

// The Projection case name as used in kernel names ("mollweide", "cylindrical").
std::string_view caseName(Projection projection);

// Fixed groups of cases.
namespace groups {
std::span<const Orientation> mapFrameGroup();         // equator, north, south
std::span<const Orientation> eclipticGroup();         // eclipticEquator, eclipticNorth, eclipticSouth
std::span<const DataSource> temperatureGroup();       // i
std::span<const DataSource> polarizationGroup();      // q, u, e, b, p
std::span<const DataSource> vectorGroup();            // x, y, v
std::span<const DataTransform> functionGroup();       // log, asinh, atan, tanh
std::span<const DataTransform> rankedGroup();         // equalize, normalize
}  // namespace groups

// The formula label of a transform ("ln[x-μ]", ...).
std::string_view formula(DataTransform transform);

// The data source named by a FITS column name or a map's listed name, or nothing.
std::optional<DataSource> dataSourceFromColumn(std::string_view column);

}  // namespace orbelle::data
