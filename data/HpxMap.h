// A map over a plain list of floats. The program never makes one; it completes the
// map model for code that has its values at hand.
#pragma once

#include "data/Map.h"

#include <mutex>
#include <vector>

namespace orbelle::data {

class HpxMap final : public Map {
public:
    // `data` holds npix = 12 nside^2 values in NESTED order.
    HpxMap(std::int64_t nside, std::vector<float> data, double min, double max);

    Uuid id() const override { return id_; }
    std::int64_t nside() const override { return nside_; }
    double min() const override { return min_; }
    double max() const override { return max_; }
    SamplesRef cdf() const override;
    DataRef data() const override { return data_; }
    std::optional<float> value(std::int64_t pixel) const override;
    gpu::BufferRef buffer() const override;
    gpu::TextureRef texture() const override { return texture_.texture(nside_, refusalReported_); }
    void releaseTexture() const override { texture_.release(); }

    void setCdf(SamplesRef cdf);

private:
    Uuid id_;
    std::int64_t nside_;
    DataRef data_;
    double min_;
    double max_;

    mutable std::mutex mutex_;  // guards the two below
    SamplesRef cdf_;
    mutable gpu::BufferRef buffer_;
    MapTextureSlot texture_;
    mutable std::atomic<bool> refusalReported_{false};
};

}  // namespace orbelle::data
