// orbelle-make-sample: writes a synthetic full-sky I, Q, U HEALPix map.
//   orbelle-make-sample --nside N --seed S --out FILE
#include "tools/SampleMap.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

// Returns the exit status so that main can end with it; 2 marks a bad command line, 1 a failed
// write.
int usage() {
    std::fputs("usage: orbelle-make-sample --nside N --seed S --out FILE\n"
               "  N: a power of two from 1 to 8192; S: an unsigned integer\n",
               stderr);
    return 2;
}

template <typename T>
bool parse(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "64x" stops at the x and is refused, as are empty text
    // and values too large for T.
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    std::int64_t nside = 0;
    std::uint64_t seed = 0;
    std::string_view out;
    bool haveNside = false, haveSeed = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view option = argv[k];
        // Each option needs a value; without this test, argv[++k] could read the null pointer at
        // argv[argc].
        if (k + 1 >= argc) return usage();
        const std::string_view value = argv[++k];
        if (option == "--nside")
            haveNside = parse(value, nside);
        else if (option == "--seed")
            haveSeed = parse(value, seed);
        else if (option == "--out")
            out = value;
        else
            return usage();
    }
    // A number that failed to parse left its flag false, so it is caught here; when an option is
    // repeated, its last value decides.
    if (!haveNside || !haveSeed || out.empty()) return usage();

    const std::string error = orbelle::tools::writeSampleMap(std::string(out), nside, seed);
    if (!error.empty()) {
        std::fprintf(stderr, "orbelle-make-sample: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
