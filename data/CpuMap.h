// A map whose values live in an owned block of CPU memory: every map read from a
// file and every ranked map. Sorting, quantile samples and ranking live here too.
#pragma once

#include "data/Map.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace orbelle::data {

using FloatBlock = std::unique_ptr<float[]>;
using IndexBlock = std::unique_ptr<std::int32_t[]>;

class CpuMap final : public Map {
public:
    // Takes ownership of `ptr`, npix floats in NESTED order.
    CpuMap(std::int64_t nside, FloatBlock ptr, double min, double max);

    Uuid id() const override { return id_; }
    std::int64_t nside() const override { return nside_; }
    double min() const override { return min_; }
    double max() const override { return max_; }
    SamplesRef cdf() const override { return std::atomic_load(&cdf_); }
    // Null only when the copy cannot be allocated.
    DataRef data() const override;
    std::optional<float> value(std::int64_t pixel) const override;
    gpu::BufferRef buffer() const override;
    gpu::TextureRef texture() const override { return texture_.texture(nside_, refusalReported_); }
    void releaseTexture() const override { texture_.release(); }

    // The owned values, NESTED order.
    const float* ptr() const { return block_.get(); }
    // The pixel numbers in ascending order of value once index() has run; null before.
    const std::int32_t* idx() const;

    // Sorts the pixels by value into idx, then samples cdf with 4096 steps.
    // Maps with npix above 2^31 - 1 are not indexed (idx and cdf stay absent), nor
    // are maps whose index block cannot be allocated.
    void index();
    // Replaces cdf with the values at every (npix / steps)-th sorted position (NaN
    // left out). Does nothing before index() has run.
    void computeCDF(std::int64_t steps);
    // A new map holding each pixel's rank scaled to 0...1; runs index() first if needed.
    // Null when the map cannot be indexed or the new block cannot be allocated.
    std::shared_ptr<CpuMap> ranked();
    // The analysis in bounded memory, without an index of all pixels: sets cdf exactly as
    // index() does and, with `withRanked`, returns the same map as ranked() would. Beside
    // the ranked map it holds 16 bytes per pixel of a run at a time, for runs of `limit`
    // pixels (runLimit(npix) when limit is 0). Null when no ranked map was asked for or the memory
    // for it or the runs is refused (the samples are kept when only the ranked map failed);
    // maps with npix above 2^31 - 1 are not analysed.
    std::shared_ptr<CpuMap> analyze(bool withRanked, std::size_t limit = 0);
    // Pixels analyze() sorts at a time for a map of npix pixels: the whole map up to 2^22
    // pixels, else a 64th of it, at least 2^22.
    static std::size_t runLimit(std::int64_t npix);
    // The bytes analyze() holds for its runs of a map of npix pixels, beside the map and
    // its ranked map.
    static std::uint64_t runMemory(std::int64_t npix);
    // Frees the index once the samples and the ranked map are made: idx() is null
    // again, cdf stays, and a later ranked() sorts anew.
    void releaseIndex();

private:
    // The value block is shared with the GPU buffer that wraps it, so a pass still
    // holding the buffer keeps the values alive after the map is gone.
    std::shared_ptr<float[]> block_;
    Uuid id_;
    std::int64_t nside_;
    double min_;
    double max_;

    // Sorting state: index(), computeCDF() and ranked() hold sortMutex_; idx() reads
    // indexed_ (set after the sort is complete) without it.
    mutable std::mutex sortMutex_;
    IndexBlock idx_;
    std::atomic<bool> indexed_{false};
    SamplesRef cdf_;  // accessed through std::atomic_load / std::atomic_store only

    // Lazy members, one lock each, so a slow texture never holds up data().
    mutable std::mutex dataMutex_;
    mutable DataRef data_;
    mutable std::mutex bufferMutex_;
    mutable gpu::BufferRef buffer_;
    MapTextureSlot texture_;
    mutable std::atomic<bool> refusalReported_{false};

    void computeCDFLocked(std::int64_t steps);
};

using CpuMapRef = std::shared_ptr<CpuMap>;

}  // namespace orbelle::data
