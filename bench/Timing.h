// The benchmarks' clock: the best of several runs of a body, after one warm-up run
// (the first touches of fresh memory), in seconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace orbelle::bench {

inline double bestSeconds(int runs, const std::function<void()>& body) {
    body();
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace orbelle::bench
