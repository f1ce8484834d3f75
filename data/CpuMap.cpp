// CpuMap: the owned value block, its lazily made copies and GPU objects, and the
// analysis (index sort, quantile samples, ranked map).
#include "data/CpuMap.h"

#include "data/Quadsort.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace orbelle::data {

namespace {

// The distance between sampled sorted positions: npix / steps, or 1 where that is below 2.
// steps <= 0 has no meaning; it samples every position, like steps above npix / 2.
std::int64_t sampleStep(std::int64_t npix, std::int64_t steps) {
    const std::int64_t step = steps > 0 ? npix / steps : 1;
    return step < 2 ? 1 : step;
}

}  // namespace

CpuMap::CpuMap(std::int64_t nside, FloatBlock ptr, double min, double max)
    : block_(std::move(ptr)), id_(Uuid::make()), nside_(nside), min_(min), max_(max) {}

DataRef CpuMap::data() const {
    std::lock_guard lock(dataMutex_);
    if (!data_) {
        try {
            data_ = std::make_shared<const std::vector<float>>(block_.get(), block_.get() + npix());
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return data_;
}

std::optional<float> CpuMap::value(std::int64_t pixel) const {
    if (pixel < 0 || pixel >= npix() || !block_)
        return std::nullopt;
    return block_[static_cast<std::size_t>(pixel)];
}

gpu::BufferRef CpuMap::buffer() const {
    std::lock_guard lock(bufferMutex_);
    if (!buffer_) {
        const gpu::DeviceRef device = requireDevice();
        // The values never change, so the buffer wraps them instead of copying; it
        // holds a share of the block for as long as any pass holds the buffer.
        // A refusal (null) is not kept: the next request asks the device again.
        buffer_ = device->newBufferWithBytesNoCopy(block_.get(), static_cast<std::size_t>(size()),
                                                  [keep = block_](void*, std::size_t) mutable { keep.reset(); });
        if (!buffer_)
            reportRefusal(refusalReported_, nside_, static_cast<std::uint64_t>(size()), "buffer");
    }
    return buffer_;
}

const std::int32_t* CpuMap::idx() const { return indexed_.load(std::memory_order_acquire) ? idx_.get() : nullptr; }

void CpuMap::index() {
    std::lock_guard lock(sortMutex_);
    const std::int64_t n = npix();
    // Pixel numbers are 32-bit: larger maps are not analysed.
    if (n > std::numeric_limits<std::int32_t>::max())
        return;
    if (!indexed_.load(std::memory_order_relaxed)) {
        if (!idx_) {
            idx_.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(n)]);
            if (!idx_)
                return;
        }
        argsort(block_.get(), idx_.get(), n);
        indexed_.store(true, std::memory_order_release);
    }
    computeCDFLocked(4096);
}

void CpuMap::computeCDF(std::int64_t steps) {
    std::lock_guard lock(sortMutex_);
    computeCDFLocked(steps);
}

void CpuMap::computeCDFLocked(std::int64_t steps) {
    if (!indexed_.load(std::memory_order_relaxed))
        return;
    const std::int64_t n = npix();
    const std::int64_t step = sampleStep(n, steps);
    auto samples = std::make_shared<Samples>();
    samples->reserve(static_cast<std::size_t>(n / step + 1));
    auto add = [&](std::int64_t position) {
        const float value = block_[idx_[position]];
        if (!std::isnan(value))
            samples->push_back(static_cast<double>(value));
    };
    for (std::int64_t p = 0; p < n; p += step)
        add(p);
    if (n % step == 0)
        add(n - 1);
    std::atomic_store(&cdf_, SamplesRef(std::move(samples)));
}

void CpuMap::releaseIndex() {
    std::lock_guard lock(sortMutex_);
    indexed_.store(false, std::memory_order_release);
    idx_.reset();
}

std::shared_ptr<CpuMap> CpuMap::ranked() {
    if (!indexed_.load(std::memory_order_acquire))
        index();
    std::lock_guard lock(sortMutex_);
    if (!indexed_.load(std::memory_order_relaxed))
        return nullptr;
    const std::int64_t n = npix();
    FloatBlock ranks(new (std::nothrow) float[static_cast<std::size_t>(n)]);
    if (!ranks)
        return nullptr;
    fillRanks(idx_.get(), ranks.get(), n);
    return std::make_shared<CpuMap>(nside_, std::move(ranks), 0.0, 1.0);
}

std::size_t CpuMap::runLimit(std::int64_t npix) {
    const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(npix, 0));
    constexpr std::size_t whole = std::size_t(1) << 22;
    return std::max(n / 64, std::min(n, whole));
}

std::uint64_t CpuMap::runMemory(std::int64_t npix) {
    return 2 * sizeof(std::uint64_t) * static_cast<std::uint64_t>(runLimit(npix));
}

std::shared_ptr<CpuMap> CpuMap::analyze(bool withRanked, std::size_t limit) {
    std::lock_guard lock(sortMutex_);
    const std::int64_t n = npix();
    if (n > std::numeric_limits<std::int32_t>::max() || n <= 0)
        return nullptr;
    FloatBlock ranks(withRanked ? new (std::nothrow) float[static_cast<std::size_t>(n)] : nullptr);
    // The sample positions of computeCDF(4096): every step-th sorted position, and the
    // last one again when npix is a multiple of the step.
    const std::int64_t step = sampleStep(n, 4096);
    auto samples = std::make_shared<Samples>();
    samples->reserve(static_cast<std::size_t>(n / step + 1));
    const float* values = block_.get();
    const auto visit = [&](std::int64_t position, const std::int32_t* pixels, std::size_t count) {
        const std::int64_t end = position + static_cast<std::int64_t>(count);
        auto add = [&](std::int64_t p) {
            const float value = values[pixels[p - position]];
            if (!std::isnan(value))
                samples->push_back(static_cast<double>(value));
        };
        for (std::int64_t p = (position + step - 1) / step * step; p < end; p += step)
            add(p);
        if (n % step == 0 && end == n)
            add(n - 1);
        if (ranks)
            fillRanksFrom(pixels, count, position, ranks.get(), n);
    };
    if (!visitSortedRuns(values, n, limit > 0 ? limit : runLimit(n), visit))
        return nullptr;
    std::atomic_store(&cdf_, SamplesRef(std::move(samples)));
    if (!ranks)
        return nullptr;
    return std::make_shared<CpuMap>(nside_, std::move(ranks), 0.0, 1.0);
}

}  // namespace orbelle::data
