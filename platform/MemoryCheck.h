// Whether the system can give a large block now. On Linux an allocation that the
// system cannot back seldom fails: the process is killed when the pages are touched.
// Work that takes much memory asks first and treats a "no" as a failed allocation.
#pragma once

#include <cstdint>
#include <optional>

namespace orbelle::platform {

// True when `bytes` fit in what the system reports as available (MemAvailable of
// /proc/meminfo) and under the process-wide cap, if one is set. Without a report
// (no /proc) only the cap applies.
bool memoryAvailable(std::uint64_t bytes);

// How many times memoryAvailable() has said no in this process, from any thread: a reader
// that failed can tell from it whether memory was the reason.
std::uint64_t memoryRefusals();

// Sets or clears (nullopt) the process-wide cap on what memoryAvailable() grants.
// The environment variable ORBELLE_MEMORY_CAP (bytes) sets it when the process starts.
void setMemoryCap(std::optional<std::uint64_t> bytes);

}  // namespace orbelle::platform
