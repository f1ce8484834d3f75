// The keyword vocabulary of a HEALPix FITS table: keyword values (FitsType), the
// eighteen HEALPix header keywords (HpxCard) and the three per-column keywords (MapCard).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace orbelle::data {

// A keyword value: int, float, double, string or bool. Two values are equal when
// they are of the same kind and their payloads are equal; numbers compare as
// numbers, so a NaN equals nothing.
class FitsType {
public:
    enum class Kind { int_, float_, double_, string, bool_ };

    static FitsType int_(std::int64_t value) { return FitsType(Value(std::in_place_index<0>, value)); }
    static FitsType float_(float value) { return FitsType(Value(std::in_place_index<1>, value)); }
    static FitsType double_(double value) { return FitsType(Value(std::in_place_index<2>, value)); }
    static FitsType string(std::string value) { return FitsType(Value(std::in_place_index<3>, std::move(value))); }
    static FitsType bool_(bool value) { return FitsType(Value(std::in_place_index<4>, value)); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }

    // The payload when the value is of that kind, else null.
    const std::int64_t* asInt() const { return std::get_if<0>(&value_); }
    const float* asFloat() const { return std::get_if<1>(&value_); }
    const std::string* asString() const { return std::get_if<3>(&value_); }
    const bool* asBool() const { return std::get_if<4>(&value_); }

    // std::variant compares the kind first, then the payloads with ==.
    friend bool operator==(const FitsType& a, const FitsType& b) { return a.value_ == b.value_; }

private:
    using Value = std::variant<std::int64_t, float, double, std::string, bool>;
    explicit FitsType(Value value) : value_(std::move(value)) {}
    Value value_;
};

// The HEALPix header keywords, in the order they are read.
enum class HpxCard {
    naxis, naxis1, naxis2, fields, healpix, indexing, ordering, nside, firstpix, lastpix,
    baddata, polar, polconv, object, coords, temptype, vector, vframe,
};

// The FITS keyword of a card: HpxCard::fields -> "TFIELDS".
std::string_view keyword(HpxCard card);
// Every card in case order.
std::span<const HpxCard> allHpxCards();
// The cards that must be present once the defaults are applied (HpxCard.required).
std::span<const HpxCard> requiredHpxCards();

// The per-column keywords; the keyword of column n (1-based) is the stem followed by n.
enum class MapCard { type, unit, format };

// The keyword stem of a card: MapCard::format -> "TFORM".
std::string_view keyword(MapCard card);
// The keyword of column n (1-based): keyword(MapCard::type, 12) == "TTYPE12".
std::string keyword(MapCard card, int column);
std::span<const MapCard> allMapCards();
// MapCard.required: only the column format.
std::span<const MapCard> requiredMapCards();

// Dictionaries keyed by card; ordered by case.
using HpxCards = std::map<HpxCard, FitsType>;
using MapCards = std::map<MapCard, FitsType>;

// -1.6375e30: the bad-pixel value BAD_DATA must declare (bit pattern F1A55862).
inline constexpr float healpixBadData = -1.6375e30f;

}  // namespace orbelle::data
