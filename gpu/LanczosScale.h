// The Lanczos scaler: resamples a whole 2-D texture into the whole of another with a separable
// Lanczos-3 filter, as two passes on the device (along the rows, then along the columns).
#pragma once

#include "gpu/CommandBuffer.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"

namespace orbelle::gpu {

class LanczosScale {
public:
    // Makes the two pipelines on `device`; without a device or its kernels the scaler encodes
    // nothing (see valid()).
    explicit LanczosScale(DeviceRef device);

    bool valid() const { return rows_ && columns_; }

    // Encodes the scale of all of `source` onto all of `destination` (both 2-D, RGBA8Unorm or
    // RGBA32Float, in any mix and of any sizes: down, up or equal). Destination pixel centre x + 1/2
    // samples the source at (x + 1/2) * sourceWidth / destinationWidth, likewise in y; when
    // shrinking, the filter is widened by the ratio so that it averages every source pixel. Taps
    // beyond an edge read the edge pixel. Both pictures hold straight (not premultiplied) alpha; the
    // filter runs over premultiplied colour, so a transparent texel's colour weighs nothing, and
    // the result is divided back (colour 0 where alpha is 0 or less). RGBA8Unorm results are
    // rounded to the nearest level.
    // Does not commit. False, with nothing encoded, for a missing or unsuitable texture, an invalid
    // scaler, a command buffer that takes no encoder, or when the intermediate texture cannot be had.
    bool encode(const CommandBufferRef& commandBuffer, const TextureRef& source, const TextureRef& destination) const;

    // The filter: sinc(t) sinc(t / 3) for |t| < 3, else 0.
    static double kernel(double t);

private:
    DeviceRef device_;
    ComputePipelineStateRef rows_;
    ComputePipelineStateRef columns_;
};

}  // namespace orbelle::gpu
