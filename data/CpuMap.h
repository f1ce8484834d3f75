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
    DataRef data() const override;
    gpu::BufferRef buffer() const override;
    gpu::TextureRef texture() const override;

    // The owned values, NESTED order.
    const float* ptr() const { return ptr_.get(); }
    // The pixel numbers in ascending order of value once index() has run.
    const std::int32_t* idx() const;

    // Sorts the pixels by value into idx, then samples cdf with 4096 steps.
    // Maps with npix above 2^31 - 1 are not indexed (idx and cdf stay absent).
    void index();
    void computeCDF(std::int64_t steps);
    // A new map holding each pixel's rank scaled to 0...1; runs index() first if needed.
    std::shared_ptr<CpuMap> ranked();

private:
    // ... implementation members
};

using CpuMapRef = std::shared_ptr<CpuMap>;

}  // namespace orbelle::data
