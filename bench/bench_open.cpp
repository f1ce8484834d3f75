// bench_open: how long HpxFile::init takes to open an I, Q, U RING map, as a ratio
// to reading the file's bytes into memory. Both run with the file warm in the page
// cache; each figure is the best of several runs.
//   bench_open [--file FILE] [--nside N] [--runs R]
// Without --file an nside-2048 sample (or --nside N) is written to a temporary
// directory first and removed at the end.
#include "data/HpxFile.h"
#include "tools/SampleMap.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the whole file into `buffer` (at least the file's size); returns the bytes read.
std::size_t readInto(const std::string& path, char* buffer, std::size_t capacity) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    std::size_t done = 0;
    while (done < capacity) {
        const ssize_t got = ::read(fd, buffer + done, capacity - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return done;
}

std::size_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// Reads the whole file into a fresh buffer, whose pages the kernel must first give
// the process, as the reader's own arrays are; returns the bytes read.
std::size_t readBytes(const std::string& path) {
    const std::size_t size = fileSize(path);
    std::unique_ptr<char[]> buffer(new char[size]);
    return readInto(path, buffer.get(), size);
}

bool parse(std::string_view text, long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    long long nside = 2048;
    long long runs = 5;
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::string_view option = argv[k];
        if (option == "--file")
            file = argv[k + 1];
        else if (option == "--nside" && parse(argv[k + 1], nside))
            continue;
        else if (option == "--runs" && parse(argv[k + 1], runs))
            continue;
        else {
            std::fputs("usage: bench_open [--file FILE] [--nside N] [--runs R]\n", stderr);
            return 2;
        }
    }
    runs = std::max(runs, 1LL);

    std::filesystem::path temporary;
    if (file.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "orbelle-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return 1;
        temporary = pattern;
        file = (temporary / ("sample-nside" + std::to_string(nside) + ".fits")).string();
        const auto start = Clock::now();
        const std::string error = orbelle::tools::writeSampleMap(file, nside, 1);
        if (!error.empty()) {
            std::fprintf(stderr, "bench_open: %s\n", error.c_str());
            return 1;
        }
        std::printf("generated %s in %.2f s\n", file.c_str(), seconds(start));
    }

    // Warm-up: the file in the page cache, the thread pool started. The first open
    // of a process also pays for memory the process has never touched.
    const std::size_t bytes = readBytes(file);
    const auto firstStart = Clock::now();
    if (bytes == 0 || !orbelle::data::HpxFile::init(file)) {
        std::fprintf(stderr, "bench_open: cannot read %s\n", file.c_str());
        return 1;
    }
    const double first = seconds(firstStart);

    // The same read into a buffer that is touched already, as a warm `cat` into its
    // reused buffer: the cost of the bytes alone, without fresh pages.
    const std::size_t size = fileSize(file);
    std::unique_ptr<char[]> touched(new char[size]);
    std::fill(touched.get(), touched.get() + size, char(1));

    double bestRead = 1e30, bestTouched = 1e30, bestOpen = 1e30;
    for (long long run = 0; run < runs; ++run) {
        auto start = Clock::now();
        readBytes(file);
        bestRead = std::min(bestRead, seconds(start));
        start = Clock::now();
        readInto(file, touched.get(), size);
        bestTouched = std::min(bestTouched, seconds(start));
        start = Clock::now();
        {
            const auto opened = orbelle::data::HpxFile::init(file);
        }
        bestOpen = std::min(bestOpen, seconds(start));
    }

    std::printf("file:           %s (%.1f MB)\n", file.c_str(), double(bytes) / 1e6);
    std::printf("read bytes:     %.3f s (%.2f GB/s)\n", bestRead, double(bytes) / bestRead / 1e9);
    std::printf("read, touched:  %.3f s (%.2f GB/s)\n", bestTouched, double(bytes) / bestTouched / 1e9);
    std::printf("HpxFile::init:  %.3f s (%.2f GB/s)\n", bestOpen, double(bytes) / bestOpen / 1e9);
    std::printf("ratio:          %.2f to a fresh buffer, %.2f to a touched one (best of %lld)\n",
                bestOpen / bestRead, bestOpen / bestTouched, runs);
    std::printf("first open:     %.3f s (ratio %.2f)\n", first, first / bestRead);

    if (!temporary.empty()) std::filesystem::remove_all(temporary);
    return 0;
}
