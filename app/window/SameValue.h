// Equality for the values the update cycle watches: a NaN rewritten as NaN is no
// change, so a NaN in the state cannot keep the cycle running.
#pragma once

#include <cmath>
#include <memory>
#include <optional>

namespace orbelle::app {

// Equal, or the same NaN written again.
inline bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

inline bool sameValue(double a, double b) { return sameNumber(a, b); }

// Everything else compares with ==; records with numbers define their own sameValue
// next to their type, found by argument-dependent lookup.
template <typename T>
bool sameValue(const T& a, const T& b) {
    return a == b;
}

template <typename T>
bool sameValue(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameValue(*a, *b);
}

}  // namespace orbelle::app
