// Keyword names of the HEALPix and per-column cards.
#include "data/HpxCard.h"

#include <array>

namespace orbelle::data {

namespace {

// readCards walks this list, so a new enumerator must be added here, with the array size, as well
// as in keyword(); otherwise it is never read from a header.
constexpr std::array<HpxCard, 18> hpxCards = {
    HpxCard::naxis,   HpxCard::naxis1,   HpxCard::naxis2,   HpxCard::fields,  HpxCard::healpix,
    HpxCard::indexing, HpxCard::ordering, HpxCard::nside,   HpxCard::firstpix, HpxCard::lastpix,
    HpxCard::baddata, HpxCard::polar,    HpxCard::polconv,  HpxCard::object,  HpxCard::coords,
    HpxCard::temptype, HpxCard::vector,  HpxCard::vframe,
};

// Indexing, baddata, polar and polconv get defaults in readCards, so a header may omit them and
// still pass. The other seven must come from the header itself.
constexpr std::array<HpxCard, 11> requiredCards = {
    HpxCard::naxis,    HpxCard::naxis1,   HpxCard::naxis2, HpxCard::fields,
    HpxCard::healpix,  HpxCard::indexing, HpxCard::ordering, HpxCard::nside,
    HpxCard::baddata,  HpxCard::polar,    HpxCard::polconv,
};

constexpr std::array<MapCard, 3> mapCards = {MapCard::type, MapCard::unit, MapCard::format};
constexpr std::array<MapCard, 1> requiredColumnCards = {MapCard::format};

}  // namespace

std::string_view keyword(HpxCard card) {
    switch (card) {
    case HpxCard::naxis: return "NAXIS";
    case HpxCard::naxis1: return "NAXIS1";
    case HpxCard::naxis2: return "NAXIS2";
    case HpxCard::fields: return "TFIELDS";
    case HpxCard::healpix: return "PIXTYPE";
    case HpxCard::indexing: return "INDXSCHM";
    case HpxCard::ordering: return "ORDERING";
    case HpxCard::nside: return "NSIDE";
    case HpxCard::firstpix: return "FIRSTPIX";
    case HpxCard::lastpix: return "LASTPIX";
    case HpxCard::baddata: return "BAD_DATA";
    case HpxCard::polar: return "POLAR";
    case HpxCard::polconv: return "POLCCONV";
    case HpxCard::object: return "OBJECT";
    case HpxCard::coords: return "COORDSYS";
    case HpxCard::temptype: return "TEMPTYPE";
    case HpxCard::vector: return "VECTOR";
    case HpxCard::vframe: return "VFRAME";
    }
    // Reached only for a value outside the enumeration. The switch has no default label, so a
    // compiler can warn when a new enumerator lacks a case.
    return {};
}

// The spans view constant arrays with static storage, so callers may keep them for the life of the
// program.
std::span<const HpxCard> allHpxCards() { return hpxCards; }
std::span<const HpxCard> requiredHpxCards() { return requiredCards; }

std::string_view keyword(MapCard card) {
    switch (card) {
    case MapCard::type: return "TTYPE";
    case MapCard::unit: return "TUNIT";
    case MapCard::format: return "TFORM";
    }
    return {};
}

// The column number is appended in decimal without padding, as FITS expects: format and 3 give
// "TFORM3".
std::string keyword(MapCard card, int column) {
    return std::string(keyword(card)) + std::to_string(column);
}

std::span<const MapCard> allMapCards() { return mapCards; }
std::span<const MapCard> requiredMapCards() { return requiredColumnCards; }

}  // namespace orbelle::data
