// bench_open: how long HpxFile::init takes to open an I, Q, U RING map, as a ratio
// to a one-thread read of the file's bytes, into a fresh buffer (whose pages the
// kernel must first give the process, as it must give the maps') and into a buffer
// touched already (the cost of the bytes alone). All three run in the same process,
// alternated, with the file warm in the page cache; each figure is the median of the
// runs, the best shown beside it.
//   bench_open [--nside N] [--runs R] [--dir DIR] [--file FILE]
// Without --file a sample of nside N (2048 by default) is written first: into DIR,
// where it is kept and reused by later runs, or else into a temporary directory
// removed at the end. nside 8192 (a 9.7 GB file, as much again for the maps) is
// only run on demand, with --nside 8192.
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
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// Reads the whole file on one thread, in passes over `buffer` when it is smaller
// than the file; returns the bytes read.
std::size_t readInto(const std::string& path, char* buffer, std::size_t capacity) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    std::size_t total = 0;
    for (;;) {
        std::size_t done = 0;
        while (done < capacity) {
            const ssize_t got = ::read(fd, buffer + done, capacity - done);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        total += done;
        if (done < capacity) break;
    }
    ::close(fd);
    return total;
}

// The one-thread read into a fresh buffer of the file's size.
std::size_t readFresh(const std::string& path) {
    const std::size_t size = fileSize(path);
    std::unique_ptr<char[]> buffer(new char[size]);
    return readInto(path, buffer.get(), size);
}

bool parse(std::string_view text, long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

struct Times {
    std::vector<double> runs;
    void add(double t) { runs.push_back(t); }
    double median() const {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double best() const { return *std::min_element(runs.begin(), runs.end()); }
};

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    std::string dir;
    long long nside = 2048;
    long long runs = 5;
    for (int k = 1; k < argc; k += 2) {
        const std::string_view option = argv[k];
        const bool hasValue = k + 1 < argc;
        if (hasValue && option == "--file")
            file = argv[k + 1];
        else if (hasValue && option == "--dir")
            dir = argv[k + 1];
        else if (hasValue && option == "--nside" && parse(argv[k + 1], nside))
            continue;
        else if (hasValue && option == "--runs" && parse(argv[k + 1], runs))
            continue;
        else {
            std::fputs("usage: bench_open [--nside N] [--runs R] [--dir DIR] [--file FILE]\n", stderr);
            return 2;
        }
    }
    runs = std::max(runs, 1LL);

    std::filesystem::path temporary;
    if (file.empty()) {
        std::filesystem::path folder = dir;
        if (dir.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "orbelle-bench-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) return 1;
            temporary = folder = pattern;
        } else {
            std::filesystem::create_directories(folder);
        }
        file = (folder / ("sample-nside" + std::to_string(nside) + ".fits")).string();
        if (!temporary.empty() || !std::filesystem::exists(file)) {
            const auto start = Clock::now();
            const std::string part = file + ".part";
            const std::string error = orbelle::tools::writeSampleMap(part, nside, 1);
            if (!error.empty()) {
                std::fprintf(stderr, "bench_open: %s\n", error.c_str());
                return 1;
            }
            std::filesystem::rename(part, file);
            std::printf("generated %s in %.2f s\n", file.c_str(), seconds(start));
        }
    }

    // Warm-up: the file in the page cache, the thread pool started. The first open
    // of a process also pays for memory the process has never touched.
    const std::size_t bytes = readFresh(file);
    const auto firstStart = Clock::now();
    if (bytes == 0 || !orbelle::data::HpxFile::init(file)) {
        std::fprintf(stderr, "bench_open: cannot read %s\n", file.c_str());
        return 1;
    }
    const double first = seconds(firstStart);

    // Touched once, reused by every run: at most 512 MiB, read over in passes for
    // larger files.
    const std::size_t window = std::min<std::size_t>(bytes, std::size_t{512} << 20);
    std::unique_ptr<char[]> touched(new char[window]);
    std::fill(touched.get(), touched.get() + window, char(1));

    Times fresh, reused, open;
    for (long long run = 0; run < runs; ++run) {
        auto start = Clock::now();
        readFresh(file);
        fresh.add(seconds(start));
        start = Clock::now();
        readInto(file, touched.get(), window);
        reused.add(seconds(start));
        start = Clock::now();
        {
            const auto opened = orbelle::data::HpxFile::init(file);
        }
        open.add(seconds(start));
    }

    auto line = [&](const char* what, const Times& t) {
        std::printf("%-26s median %.3f s (%.2f GB/s), best %.3f s\n", what, t.median(),
                    double(bytes) / t.median() / 1e9, t.best());
    };
    std::printf("file: %s (%.1f MB), %lld runs, warm page cache\n", file.c_str(), double(bytes) / 1e6, runs);
    line("read, fresh buffer:", fresh);
    line("read, touched buffer:", reused);
    line("HpxFile::init:", open);
    std::printf("ratio (medians): %.2f to a fresh buffer, %.2f to a touched one\n", open.median() / fresh.median(),
                open.median() / reused.median());
    std::printf("first open in the process: %.3f s (ratio %.2f)\n", first, first / fresh.median());

    if (!temporary.empty()) std::filesystem::remove_all(temporary);
    return 0;
}
