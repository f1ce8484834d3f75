// libFuzzer target of the FITS reader: each input is written to a file of its own
// and opened as a map file. Only a crash, a sanitizer report or a runaway
// allocation counts; whether the file is accepted does not.
#include "data/HpxFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::filesystem::path directory;
std::filesystem::path input;

void removeDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's announcements would drown libFuzzer's own output (on stderr).
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    std::string pattern = (std::filesystem::temp_directory_path() / "orbelle-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    directory = pattern;
    input = directory / "input.fits";
    std::atexit(removeDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    (void)orbelle::data::HpxFile::init(input.string());
    return 0;
}
