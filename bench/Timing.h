// The benchmarks' clock: the best or the median of several runs of a body, after one
// warm-up run (the first touches of fresh memory), in seconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace orbelle::bench {

inline std::vector<double> runSeconds(int runs, const std::function<void()>& body) {
    body();
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return seconds;
}

inline double bestSeconds(int runs, const std::function<void()>& body) {
    const auto seconds = runSeconds(runs, body);
    return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end());
}

// On a shared machine the median is the figure to quote.
inline double medianSeconds(int runs, const std::function<void()>& body) {
    auto seconds = runSeconds(runs, body);
    if (seconds.empty())
        return 0;
    std::sort(seconds.begin(), seconds.end());
    const std::size_t n = seconds.size();
    return n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
}

}  // namespace orbelle::bench
