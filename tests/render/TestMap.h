// A plain map for the render tests: given values, range and samples, with its buffer
// and texture made on the device on first request.
#pragma once

#include "data/Map.h"
#include "gpu/Device.h"

#include <mutex>

namespace orbelle::test {

// Serves fixed values to the render code through the map interface and lends them to the device.
// The values sit in one shared constant vector, which both the CPU reads and the buffer upload
// use. The buffer and texture are built inside const getters, so they are mutable and share one
// mutex. The texture is created without contents, and whoever renders into it has to fill it.
class TestMap final : public data::Map {
public:
    TestMap(std::int64_t nside, std::vector<float> values, double min, double max, data::SamplesRef cdf = nullptr)
        : nside_(nside), values_(std::make_shared<const std::vector<float>>(std::move(values))), min_(min), max_(max),
          cdf_(std::move(cdf)) {}

    data::Uuid id() const override { return id_; }
    std::int64_t nside() const override { return nside_; }
    double min() const override { return min_; }
    double max() const override { return max_; }
    data::SamplesRef cdf() const override { return cdf_; }
    data::DataRef data() const override { return values_; }
    std::optional<float> value(std::int64_t pixel) const override {
        // The sign is tested before the cast, since a negative pixel would become a huge index.
        // The upper bound is the number of values given, not one worked out from nside.
        if (pixel < 0 || pixel >= static_cast<std::int64_t>(values_->size()))
            return std::nullopt;
        return (*values_)[static_cast<std::size_t>(pixel)];
    }
    gpu::BufferRef buffer() const override {
        std::lock_guard lock(mutex_);
        if (!buffer_)
            buffer_ = gpu::Device::systemDefault()->newBufferWithBytes(values_->data(), values_->size() * 4);
        return buffer_;
    }
    gpu::TextureRef texture() const override {
        std::lock_guard lock(mutex_);
        if (!texture_) {
            gpu::TextureDescriptor d;
            d.textureType = gpu::TextureType::type2DArray;
            d.pixelFormat = gpu::PixelFormat::rgba32Float;
            d.width = d.height = static_cast<std::uint64_t>(nside_);
            // Twelve slices of nside by nside texels: nside 2 gives 12 * 4 = 48.
            d.arrayLength = 12;
            d.usage = gpu::textureUsageShaderRead | gpu::textureUsageShaderWrite;
            texture_ = gpu::Device::systemDefault()->newTextureWithDescriptor(d);
        }
        return texture_;
    }
    void releaseTexture() const override {
        std::lock_guard lock(mutex_);
        // Drops only this map's reference; the next texture() call makes a new, unfilled one.
        texture_.reset();
    }

private:
    data::Uuid id_ = data::Uuid::make();
    std::int64_t nside_;
    data::DataRef values_;
    double min_, max_;
    data::SamplesRef cdf_;
    mutable std::mutex mutex_;
    mutable gpu::BufferRef buffer_;
    mutable gpu::TextureRef texture_;
};

}  // namespace orbelle::test
