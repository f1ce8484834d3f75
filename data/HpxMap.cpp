// HpxMap: stored values; the GPU buffer (a copy of them) and the texture are made
// on first request.
#include "data/HpxMap.h"

namespace orbelle::data {

// The values become const shared storage that is never replaced, so data() and value() read it
// without the mutex.
HpxMap::HpxMap(std::int64_t nside, std::vector<float> data, double min, double max)
    : id_(Uuid::make()), nside_(nside), data_(std::make_shared<const std::vector<float>>(std::move(data))),
      min_(min), max_(max) {}

// The caller's reference keeps its list alive even if setCdf replaces it afterwards.
SamplesRef HpxMap::cdf() const {
    std::lock_guard lock(mutex_);
    return cdf_;
}

void HpxMap::setCdf(SamplesRef cdf) {
    std::lock_guard lock(mutex_);
    cdf_ = std::move(cdf);
}

std::optional<float> HpxMap::value(std::int64_t pixel) const {
    // The bound is the list's own length: with 12 values, pixel 11 is read and 12 gives nullopt.
    if (pixel < 0 || !data_ || pixel >= static_cast<std::int64_t>(data_->size()))
        return std::nullopt;
    return (*data_)[static_cast<std::size_t>(pixel)];
}

gpu::BufferRef HpxMap::buffer() const {
    std::lock_guard lock(mutex_);
    // Holding the lock through creation gives concurrent first callers one shared buffer. A
    // refusal leaves buffer_ null, so the next call tries again.
    if (!buffer_) {
        buffer_ = requireDevice()->newBufferWithBytes(data_->data(), data_->size() * sizeof(float));
        if (!buffer_)
            reportRefusal(refusalReported_, nside_, data_->size() * sizeof(float), "buffer");
    }
    return buffer_;
}

}  // namespace orbelle::data
