// Unrecoverable failures: the message goes to standard error, then the process stops.
#pragma once

#include <string_view>

namespace orbelle::platform {

[[noreturn]] void fatalError(std::string_view message);

}  // namespace orbelle::platform
