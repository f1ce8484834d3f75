// A map whose values live only in a GPU buffer: the output of a data transform.
#pragma once

#include "data/Map.h"
#include "gpu/CommandBuffer.h"

#include <memory>
#include <mutex>

namespace orbelle::data {

class GpuMap final : public Map {
public:
    // A new map over `buffer` (size bytes): min 0, max 0, no cdf. The buffer is marked
    // as written by passes, so a pass encoded while a transform is pending reads the
    // transform's output rather than a copy taken before it ran.
    GpuMap(std::int64_t nside, gpu::BufferRef buffer);

    Uuid id() const override { return id_; }
    std::int64_t nside() const override { return nside_; }
    double min() const override;
    double max() const override;
    SamplesRef cdf() const override;
    // A copy of the buffer, taken after the pass that last wrote it has completed.
    DataRef data() const override;
    std::optional<float> value(std::int64_t pixel) const override;
    gpu::BufferRef buffer() const override { return buffer_; }
    gpu::TextureRef texture() const override { return texture_.texture(nside_, refusalReported_); }
    void releaseTexture() const override { texture_.release(); }

    // Set by the data transformer after each transform.
    void setRange(double min, double max);
    void setCdf(SamplesRef cdf);
    // A new pass writes the buffer: the cached data copy is dropped, and the next
    // data() request waits for `writer` to complete before copying.
    void beginWrite(gpu::CommandBufferRef writer);

private:
    Uuid id_;
    std::int64_t nside_;
    gpu::BufferRef buffer_;

    // Range, samples, the cached copy and the pending writer share one lock; data()
    // never holds it while it waits for the GPU.
    mutable std::mutex mutex_;
    double min_ = 0;
    double max_ = 0;
    SamplesRef cdf_;
    mutable DataRef data_;
    gpu::CommandBufferRef writer_;
    std::uint64_t generation_ = 0;  // counts beginWrite calls

    MapTextureSlot texture_;
    mutable std::atomic<bool> refusalReported_{false};
};

using GpuMapRef = std::shared_ptr<GpuMap>;

}  // namespace orbelle::data
