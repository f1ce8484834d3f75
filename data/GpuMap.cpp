// GpuMap: a transform's output buffer with its range, samples and a copy of the
// values taken only after the pass that wrote them has completed.
#include "data/GpuMap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orbelle::data {

GpuMap::GpuMap(std::int64_t nside, gpu::BufferRef buffer)
    : id_(Uuid::make()), nside_(nside), buffer_(std::move(buffer)) {
    // Transform passes write the buffer; passes that read it must see their output.
    if (buffer_)
        buffer_->markWrittenByPasses();
}

double GpuMap::min() const {
    std::lock_guard lock(mutex_);
    return min_;
}

double GpuMap::max() const {
    std::lock_guard lock(mutex_);
    return max_;
}

SamplesRef GpuMap::cdf() const {
    std::lock_guard lock(mutex_);
    return cdf_;
}

void GpuMap::setRange(double min, double max) {
    std::lock_guard lock(mutex_);
    min_ = min;
    max_ = max;
}

void GpuMap::setCdf(SamplesRef cdf) {
    std::lock_guard lock(mutex_);
    cdf_ = std::move(cdf);
}

// Raising the counter is what tells a data() call already waiting on the previous writer that its
// wait no longer counts; dropping data_ alone would not show it.
void GpuMap::beginWrite(gpu::CommandBufferRef writer) {
    std::lock_guard lock(mutex_);
    data_.reset();
    writer_ = std::move(writer);
    ++generation_;
}

DataRef GpuMap::data() const {
    for (;;) {
        gpu::CommandBufferRef writer;
        std::uint64_t generation;
        {
            std::lock_guard lock(mutex_);
            if (data_)
                return data_;
            // Writer and counter are taken under one lock so that they belong together. The local
            // reference keeps the command buffer alive during the unlocked wait.
            writer = writer_;
            generation = generation_;
        }
        if (writer)
            writer->waitUntilCompleted();
        std::lock_guard lock(mutex_);
        // A new pass began while we waited: wait for that one instead.
        if (generation != generation_)
            continue;
        if (!data_) {
            if (!buffer_)
                return nullptr;
            const std::size_t count = static_cast<std::size_t>(npix());
            const std::size_t available = buffer_->length() / sizeof(float);
            try {
                auto values = std::make_shared<std::vector<float>>(count, 0.0f);
                // A buffer shorter than npix() floats leaves zeros at the end, and a longer one is
                // cut at npix().
                std::memcpy(values->data(), buffer_->contents(), std::min(count, available) * sizeof(float));
                data_ = std::move(values);
            } catch (const std::bad_alloc&) {
                // Nothing is cached on failure, so a later call tries the allocation again.
                return nullptr;
            }
        }
        return data_;
    }
}

std::optional<float> GpuMap::value(std::int64_t pixel) const {
    if (pixel < 0 || pixel >= npix() || !buffer_ ||
        static_cast<std::uint64_t>(pixel) >= buffer_->length() / sizeof(float))
        return std::nullopt;
    // The pass that last wrote the buffer completes first, as for data(); the value is
    // then read where it lies.
    for (;;) {
        gpu::CommandBufferRef writer;
        std::uint64_t generation;
        {
            std::lock_guard lock(mutex_);
            writer = writer_;
            generation = generation_;
        }
        if (writer)
            writer->waitUntilCompleted();
        float v;
        std::memcpy(&v, static_cast<const float*>(buffer_->contents()) + pixel, sizeof v);
        std::lock_guard lock(mutex_);
        if (generation == generation_)
            return v;
    }
}

}  // namespace orbelle::data
