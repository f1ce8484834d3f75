#include "gpu/Memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace orbelle::gpu::detail {

void* allocateZeroed(std::size_t length) {
    // calloc maps large blocks fresh from the kernel, untouched; advising the pages
    // before the first write lets them come as huge pages.
    void* p = std::calloc(length ? length : 1, 1);
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    if (p && length >= 2 * huge) {
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t first = (start + huge - 1) & ~(huge - 1);
        const std::uintptr_t last = (start + length) & ~(huge - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    return p;
}

}  // namespace orbelle::gpu::detail
