// Address-space limits for tests that run a reader short of memory, in a death-test
// child: the limit is set relative to what the process already holds.
#pragma once

#include <sys/resource.h>

namespace orbelle::testsupport {

// Limits the process's address space to what it holds now plus `headroom` bytes;
// returns the limit that stood before, for restoreAddressSpace.
rlim_t limitAddressSpace(rlim_t headroom);

void restoreAddressSpace(rlim_t limit);

// Why a tight address-space limit (a megabyte or so of headroom) cannot work in this
// build, or null when it can: under the address and thread sanitizers the limit leaves
// the sanitizer's own allocator no room, and its out-of-memory report never ends.
constexpr const char* addressSpaceLimitUnavailable() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "skipped: a tight address-space limit leaves a sanitizer's allocator no room";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return "skipped: a tight address-space limit leaves a sanitizer's allocator no room";
#else
    return nullptr;
#endif
#else
    return nullptr;
#endif
}

}  // namespace orbelle::testsupport
