// Address-space limits for tests that run a reader short of memory, in a death-test
// child: the limit is set relative to what the process already holds.
#pragma once

#include <sys/resource.h>

namespace orbelle::testsupport {

// Limits the process's address space to what it holds now plus `headroom` bytes;
// returns the limit that stood before, for restoreAddressSpace.
rlim_t limitAddressSpace(rlim_t headroom);

void restoreAddressSpace(rlim_t limit);

}  // namespace orbelle::testsupport
