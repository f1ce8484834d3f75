// The transform step of a window's display pipeline: runs one transform kernel over
// a map's values into a GpuMap and works out that map's range and quantile samples
// on the CPU from the source's own, without waiting for the pass.
#pragma once

#include "data/GpuMap.h"
#include "data/Map.h"
#include "data/Preference.h"
#include "gpu/Device.h"
#include "render/MetalKernel.h"

#include <map>
#include <memory>

namespace orbelle::render {

class DataTransformer {
public:
    // Compiles the five transform kernels and makes the parameter buffer and the queue;
    // stops the program when a GPU resource is missing.
    DataTransformer();

    // Runs `transform` over `source` into `kept` (its buffer rewritten in place, its id
    // kept) or into a new GpuMap, and returns that output with min, max and cdf set.
    // mu is in the map's units, sigma the natural logarithm of the scale. Gives null,
    // changing nothing, for None and Equalized and when the pass cannot be set up. The
    // output's data() waits for the pass; the call itself never waits.
    std::shared_ptr<data::GpuMap> transform(const data::Map& source, data::DataTransform transform,
                                            std::shared_ptr<data::GpuMap> kept, double mu, double sigma) const;

    const gpu::DeviceRef& device() const { return device_; }
    // (mu, e^sigma) as two floats: the parameters of the latest pass.
    const gpu::BufferRef& buffer() const { return buffer_; }
    const gpu::CommandQueueRef& queue() const { return queue_; }
    const std::map<data::DataTransform, MetalKernel>& shaders() const { return shaders_; }

private:
    std::map<data::DataTransform, MetalKernel> shaders_;
    gpu::DeviceRef device_;
    gpu::BufferRef buffer_;
    gpu::CommandQueueRef queue_;
};

// f(x) of a function transform in double precision (the CPU twin of the kernels):
//   log    ln(max(x - mu, 1.1754943508222875e-38)), NaN passing through
//   asinh, atan, tanh of (x - mu) / e^sigma
// Every other transform returns x unchanged.
double transformValue(data::DataTransform transform, double x, double mu, double sigma);

// The inverse error function: Giles's single-precision approximation (2010) evaluated
// in double precision.
double erfinv(double x);

}  // namespace orbelle::render
