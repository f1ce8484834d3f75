// The map model: one HEALPix pixel map in NESTED order, its range, its quantile
// samples and the GPU objects made from it on demand.
#pragma once

#include "data/Uuid.h"
#include "gpu/Buffer.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orbelle::data {

using Samples = std::vector<double>;
// Quantile samples are published whole: readers get the complete list or none.
using SamplesRef = std::shared_ptr<const Samples>;
// A map's values; shared so that a copy dropped by the map stays valid for its readers.
using DataRef = std::shared_ptr<const std::vector<float>>;

// The interface of a pixel map. npix = 12 nside^2, size = 4 npix bytes.
class Map {
public:
    virtual ~Map() = default;
    virtual Uuid id() const = 0;
    virtual std::int64_t nside() const = 0;
    std::int64_t npix() const { return 12 * nside() * nside(); }
    std::int64_t size() const { return 4 * npix(); }
    virtual double min() const = 0;
    virtual double max() const = 0;
    virtual SamplesRef cdf() const = 0;  // null until computed
    // The npix values in NESTED order; made on first request, then kept.
    virtual DataRef data() const = 0;
    // The value of one pixel (NESTED), read in place: no copy of the map. Nullopt for a
    // pixel outside 0 ... npix - 1 or a map without values.
    virtual std::optional<float> value(std::int64_t pixel) const = 0;
    // Buffer of those values for the GPU passes, made on first request, then kept.
    // Without a device the program stops ("Metal Framework could not be initalized");
    // a map too large for the device gets null, and the caller leaves it undrawn.
    virtual gpu::BufferRef buffer() const = 0;
    // The colour texture (2-D array, RGBA8Unorm, nside x nside x 12: the colours are
    // quantised once, by the colour pass, to the 8 bits the picture has), made on first
    // request, then kept; fatal and null exactly as buffer().
    virtual gpu::TextureRef texture() const = 0;
    // Gives the colour texture back once the map is no longer shown: the next texture()
    // request makes a new, uncoloured one. Passes that hold the old texture keep it alive.
    virtual void releaseTexture() const = 0;
};

using MapRef = std::shared_ptr<Map>;

// A new map texture for that nside on the system default device, or null when the
// device cannot make one (no device, or too large).
gpu::TextureRef makeMapTexture(std::int64_t nside);

// The colour texture a map holds: made on first request and kept until released.
// Without a device the program stops; a refusal is reported once per map (`reported`)
// and not kept, so the next request asks the device again.
class MapTextureSlot {
public:
    gpu::TextureRef texture(std::int64_t nside, std::atomic<bool>& reported) const;
    void release() const;

private:
    mutable std::mutex mutex_;
    mutable gpu::TextureRef texture_;
};

// Tells a user who started the program from a terminal why a map stays undrawn: one
// line on standard error naming its nside and the bytes the device refused for its
// `what` ("colour texture", "buffer"). `reported` is the map's flag: once per map.
void reportRefusal(std::atomic<bool>& reported, std::int64_t nside, std::uint64_t bytes, const char* what);

// The system default device, for a map's first buffer or texture request; without one
// the program stops with "Metal Framework could not be initalized".
gpu::DeviceRef requireDevice();

}  // namespace orbelle::data
