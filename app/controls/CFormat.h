// printf-style formatting in the C locale: read-outs and statistics must show a
// decimal point whatever the user's locale is (Qt sets the locale from the
// environment, and a decimal comma would change every number on screen).
#pragma once

#include <string>

namespace orbelle::app {

// snprintf(format, ...) evaluated in the C locale, on any thread; the result is
// the whole output however long. An invalid format yields an empty string.
std::string formatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orbelle::app
