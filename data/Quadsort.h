// Sorting pixel numbers by their values: a stable quadsort of 32-bit pixel
// numbers compared through the map's values (the values themselves never move),
// and the scaled ranks derived from the sorted order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace orbelle::data {

// Writes 0 ... n-1 into idx and sorts it by values: ascending, equal values in
// ascending pixel order. NaN values order against nothing, so their pixels are
// set apart first and end up after every other pixel, in ascending pixel order.
// Large inputs are sorted in parallel; the result is the same as quadsortIndices.
// Pixel numbers are 32-bit: n must not exceed 2^31 - 1.
void argsort(const float* values, std::int32_t* idx, std::int64_t n);

// Stable ascending sort of n pixel numbers by values[pixel]: pixel a goes after
// pixel b exactly when values[a] > values[b]. Pixels whose value is NaN are
// moved behind all others first, keeping their relative order.
void quadsortIndices(std::int32_t* idx, std::int64_t n, const float* values);

// dst[idx[i]] = i / (n - 1), computed in double and rounded to float (0 when n is 1).
void fillRanks(const std::int32_t* idx, float* dst, std::int64_t n);
// The same for the `count` pixels at sorted positions first ... first + count - 1 of n:
// dst[pixels[k]] = (first + k) / (n - 1).
void fillRanksFrom(const std::int32_t* pixels, std::size_t count, std::int64_t first, float* dst, std::int64_t n);

// Goes through argsort's order of the n values a run at a time, holding two arrays of
// at most about `limit` (value key, pixel) pairs of 8 bytes instead of an index of all n:
// visit(position, pixels, count) receives the pixels at sorted positions position ...
// position + count - 1, in order, with position ascending from 0 to n over the calls.
// Runs are cut by value ranges (a histogram of the values' order keys), so each costs one
// more read of the values; a run is sorted by radix on its keys, which is stable, and its
// pixels are gathered in ascending order, so equal values keep pixel order. Only a run of
// equal values longer than `limit` is cut inside. `limit` below 2^16 counts as 2^16. n
// must not exceed 2^31 - 1. The visitor is called on the calling thread and may run
// parallel work itself. False when the run arrays cannot be allocated (nothing is
// visited then).
using SortedRunVisitor = std::function<void(std::int64_t position, const std::int32_t* pixels, std::size_t count)>;
bool visitSortedRuns(const float* values, std::int64_t n, std::size_t limit, const SortedRunVisitor& visit);

namespace detail {

// Allocates a work buffer of `count` pixel numbers, or returns null; released with std::free.
using Allocator = std::int32_t* (*)(std::size_t count);
std::int32_t* mallocIndices(std::size_t count);

// The quadsort itself on n pixel numbers whose values are all non-NaN, with the
// work buffer taken from `allocate` (tests pass allocators that fail, to reach
// the 512-entry and the 32-entry fallbacks).
void quadsortCore(std::int32_t* idx, std::size_t n, const float* values, Allocator allocate);

// Sorts `chunks` contiguous pieces with quadsortCore in parallel, then merges
// them stably, pairwise, each merge split across threads, through a second array of
// n entries. Values must be non-NaN. Without that array the pieces are merged in place.
void parallelQuadsort(std::int32_t* idx, std::size_t n, const float* values, std::size_t chunks,
                      Allocator allocate = mallocIndices);

// Moves the pixels with NaN values behind the others, both in their order;
// returns the number of non-NaN pixels.
std::size_t partitionNaNLast(std::int32_t* idx, std::size_t n, const float* values);

}  // namespace detail

}  // namespace orbelle::data
