// MemAvailable read afresh at every check (a large block is asked for seldom), and
// the cap, from the environment until set otherwise.
#include "platform/MemoryCheck.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace orbelle::platform {

namespace {

constexpr std::uint64_t noCap = std::numeric_limits<std::uint64_t>::max();

std::uint64_t capFromEnvironment() {
    const char* text = std::getenv("ORBELLE_MEMORY_CAP");
    if (!text || !*text)
        return noCap;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return end && *end == '\0' ? static_cast<std::uint64_t>(value) : noCap;
}

std::atomic<std::uint64_t>& cap() {
    static std::atomic<std::uint64_t> value{capFromEnvironment()};
    return value;
}

// MemAvailable in bytes, or nullopt when the system does not say.
std::optional<std::uint64_t> reportedAvailable() {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return std::nullopt;
    char line[256];
    std::optional<std::uint64_t> result;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            result = static_cast<std::uint64_t>(kib) * 1024;
            break;
        }
    }
    std::fclose(f);
    return result;
}

}  // namespace

std::atomic<std::uint64_t> refusals{0};

bool memoryAvailable(std::uint64_t bytes) {
    const std::optional<std::uint64_t> available = reportedAvailable();
    const bool granted = bytes <= cap().load() && (!available || bytes <= *available);
    if (!granted)
        refusals.fetch_add(1, std::memory_order_relaxed);
    return granted;
}

std::uint64_t memoryRefusals() { return refusals.load(std::memory_order_relaxed); }

void setMemoryCap(std::optional<std::uint64_t> bytes) { cap().store(bytes ? *bytes : noCap); }

}  // namespace orbelle::platform
