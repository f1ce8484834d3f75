// The analysis sort: CpuMap::index() on a realistic map, timed against
// std::stable_sort of the same index array by the same comparison, and the analysis
// the application runs (CpuMap::analyze: samples and ranked map in runs) against
// index() followed by ranked().
// Usage: bench_sort [nside (2048)] [repetitions (3)]
#include "data/CpuMap.h"
#include "data/Quadsort.h"

#include <chealpix.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

using namespace orbelle::data;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A smooth large-scale field (a few low multipoles) plus white noise, with a masked
// patch set to exactly 0 and values rounded to 1e-5 so that ties occur.
FloatBlock makeValues(std::int64_t nside) {
    const std::int64_t npix = 12 * nside * nside;
    FloatBlock block(new float[static_cast<std::size_t>(npix)]);
    // Pixels come in chunks of at least about half of 65536, and each chunk seeds its own
    // generator from its first pixel, so threads share no random state. The noise therefore
    // depends on how oneTBB splits the range and can differ from one program run to the next.
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, npix, 1 << 16), [&](const auto& range) {
        std::mt19937 rng(static_cast<std::uint32_t>(range.begin()));
        std::normal_distribution<double> noise(0.0, 0.05);
        for (std::int64_t p = range.begin(); p < range.end(); ++p) {
            double theta = 0, phi = 0;
            pix2ang_nest64(nside, p, &theta, &phi);
            const double z = std::cos(theta);
            double v = 0.8 * z + 0.5 * (1.5 * z * z - 0.5) + 0.3 * std::sin(theta) * std::cos(3 * phi) +
                       0.2 * std::sin(2 * theta) * std::sin(5 * phi + 1.0) + noise(rng);
            // HEALPix pixels have equal area, so z is spread evenly and |z| < 0.05 covers about 5%
            // of them: some 2.5 million equal zeros at nside 2048, a long run of ties for the
            // sorts.
            if (std::fabs(z) < 0.05)  // galactic-plane mask
                v = 0.0;
            // Steps of 1e-5 between -2 and 2 leave about 400,000 distinct values for 50 million
            // pixels, so ties are common outside the mask too.
            block[p] = static_cast<float>(std::round(v * 1e5) / 1e5);
        }
    });
    return block;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t nside = argc > 1 ? std::atoll(argv[1]) : 2048;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::int64_t npix = 12 * nside * nside;
    std::printf("nside %lld, npix %lld, %d threads, best of %d\n", static_cast<long long>(nside),
                static_cast<long long>(npix), tbb::this_task_arena::max_concurrency(), repetitions);

    const FloatBlock source = makeValues(nside);
    const float* values = source.get();
    // Each map takes ownership of its block, hence a new copy per map; the calls sit outside the
    // timed spans, so copying is not counted.
    auto freshMap = [&] {
        FloatBlock copy(new float[static_cast<std::size_t>(npix)]);
        std::copy(values, values + npix, copy.get());
        return std::make_unique<CpuMap>(nside, std::move(copy), -2, 2);
    };

    double tIndex = 1e300, tStable = 1e300, tQuad = 1e300, tWhole = 1e300, tRuns = 1e300;
    bool sameAnalysis = true;
    // Indices are 32-bit: nside 8192 (805,306,368 pixels) fits, 16384 does not.
    std::vector<std::int32_t> ref(static_cast<std::size_t>(npix));
    std::vector<std::int32_t> seq(static_cast<std::size_t>(npix));
    std::unique_ptr<CpuMap> map;
    for (int r = 0; r < repetitions; ++r) {
        map = freshMap();  // index() sorts once per map
        auto start = Clock::now();
        map->index();
        tIndex = std::min(tIndex, seconds(start));

        // Refilled in each repetition, since the previous sort left the array ordered; ascending
        // input also makes a stable sort list tied pixels in ascending order.
        std::iota(ref.begin(), ref.end(), 0);
        start = Clock::now();
        std::stable_sort(ref.begin(), ref.end(), [values](std::int32_t a, std::int32_t b) { return values[a] < values[b]; });
        tStable = std::min(tStable, seconds(start));

        std::iota(seq.begin(), seq.end(), 0);
        start = Clock::now();
        quadsortIndices(seq.data(), npix, values);
        tQuad = std::min(tQuad, seconds(start));

        auto whole = freshMap();
        start = Clock::now();
        whole->index();
        const auto expected = whole->ranked();
        tWhole = std::min(tWhole, seconds(start));
        whole->releaseIndex();
        auto bounded = freshMap();
        start = Clock::now();
        const auto ranked = bounded->analyze(true);
        tRuns = std::min(tRuns, seconds(start));
        // One mismatch keeps the flag false for the remaining repetitions. The null test on ranked
        // comes before its use, and the comparison counts two NaNs as equal, which == alone would
        // not.
        sameAnalysis = sameAnalysis && ranked && *bounded->cdf() == *whole->cdf() &&
                       std::equal(ranked->ptr(), ranked->ptr() + npix, expected->ptr(),
                                  [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); });
    }
    const std::int32_t* idx = map->idx();
    // A stable order is unique, so the three index arrays must agree element by element, ties
    // included. This checks the arrays of the last repetition.
    const bool same = idx && std::equal(ref.begin(), ref.end(), idx) && ref == seq;

    std::printf("std::stable_sort              %8.3f s\n", tStable);
    std::printf("quadsortIndices (1 thread)    %8.3f s   ratio %.3f\n", tQuad, tQuad / tStable);
    std::printf("CpuMap::index() (parallel)    %8.3f s   ratio %.3f\n", tIndex, tIndex / tStable);
    std::printf("same permutation: %s\n", same ? "yes" : "NO");
    std::printf("index() + ranked()            %8.3f s\n", tWhole);
    std::printf("analyze(true), runs of %zu     %8.3f s   ratio %.3f, same samples and ranks: %s\n",
                CpuMap::runLimit(npix), tRuns, tRuns / tWhole, sameAnalysis ? "yes" : "NO");
    // The exit status reflects only whether the results agree; slow timings do not fail the run.
    return same && sameAnalysis ? 0 : 1;
}
