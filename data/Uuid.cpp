// Random version-4 UUIDs. Each thread draws from its own generator, seeded once
// from the system's entropy source, so making ids needs no lock.
#include "data/Uuid.h"

#include <cstdio>
#include <random>

namespace orbelle::data {

namespace {

std::mt19937_64& generator() {
    thread_local std::mt19937_64 engine = [] {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy()};
        return std::mt19937_64(seed);
    }();
    return engine;
}

}  // namespace

Uuid Uuid::make() {
    std::mt19937_64& engine = generator();
    Uuid u;
    u.hi = engine();
    u.lo = engine();
    // Version 4 in the top nibble of octet 6, variant 10 in the top bits of octet 8.
    u.hi = (u.hi & ~0x000000000000f000ull) | 0x0000000000004000ull;
    u.lo = (u.lo & ~0xc000000000000000ull) | 0x8000000000000000ull;
    return u;
}

std::string Uuid::string() const {
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xffff), static_cast<unsigned>(hi & 0xffff),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xffffffffffffull));
    return text;
}

}  // namespace orbelle::data
