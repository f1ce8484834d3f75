/*
 * Prints the message to standard error, flushes it and aborts, so no exit handlers run.
 */
#include "platform/Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace orbelle::platform {

void fatalError(std::string_view message) {
    std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace orbelle::platform
