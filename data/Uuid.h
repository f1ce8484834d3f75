// A random 128-bit identity (version 4 UUID).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orbelle::data {

// Two 64-bit halves compared in declaration order, hi before lo, which matches the order of their
// hex strings.
struct Uuid {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;

    static Uuid make();
    std::string string() const;  // 8-4-4-4-12 lower-case hex
    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace orbelle::data

template <>
struct std::hash<orbelle::data::Uuid> {
    std::size_t operator()(const orbelle::data::Uuid& u) const noexcept {
        // Without the multiplication, swapped halves would hash alike and equal halves would all
        // feed in zero.
        return std::hash<std::uint64_t>{}(u.hi ^ (u.lo * 0x9e3779b97f4a7c15ull));
    }
};
