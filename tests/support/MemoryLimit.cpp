/*
 * Both functions move only the soft RLIMIT_AS and leave the hard one as read, so the old value can
 * be put back without privileges.
 */
#include "tests/support/MemoryLimit.h"

#include <unistd.h>

#include <cstdio>

namespace orbelle::testsupport {

rlim_t limitAddressSpace(rlim_t headroom) {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    rlimit rl{};
    getrlimit(RLIMIT_AS, &rl);
    const rlim_t before = rl.rlim_cur;
    // statm's first field counts mapped pages, not bytes: 50000 pages of 4096 bytes with 1048576
    // of headroom give 205848576.
    rl.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    setrlimit(RLIMIT_AS, &rl);
    return before;
}

void restoreAddressSpace(rlim_t limit) {
    rlimit rl{};
    // Read first, because setrlimit writes rlim_max too.
    getrlimit(RLIMIT_AS, &rl);
    rl.rlim_cur = limit;
    setrlimit(RLIMIT_AS, &rl);
}

}  // namespace orbelle::testsupport
