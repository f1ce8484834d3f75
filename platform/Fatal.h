// Unrecoverable failures: the message goes to standard error, then the process stops.
#pragma once

#include <string_view>

namespace orbelle::platform {

[[noreturn]] void fatalError(std::string_view message);

// The message of a missing compute device, buffer or command queue.
inline constexpr std::string_view noDeviceMessage = "Metal Framework could not be initalized";
// Followed by the kernel's name: a kernel the library does not have.
inline constexpr std::string_view noPipelineMessage = "Unable to create pipeline state for kernel function ";

}  // namespace orbelle::platform
