// Storage for buffers and textures: zeroed, and backed by transparent huge pages
// when large, so that the first pass writing a fresh map texture takes few page faults.
#pragma once

#include <cstddef>

namespace orbelle::gpu::detail {

// Zeroed storage of `length` bytes (at least one), or null; release with std::free.
void* allocateZeroed(std::size_t length);

}  // namespace orbelle::gpu::detail
