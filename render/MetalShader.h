// The interface of one compute pass made from a named kernel of the library.
// MetalKernel is its one implementation; owners hold MetalKernel values directly and
// nothing calls through this interface, so its members are simply MetalKernel's own:
// the name, and six operations (state, the two threadgroup shapes, the grid rule,
// encode, dispatch).
#pragma once

#include "gpu/CommandBuffer.h"
#include "gpu/Types.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelle::render {

class MetalShader {
public:
    virtual ~MetalShader() = default;

    // The kernel function's name in the library.
    virtual const std::string& name() const = 0;

    virtual const gpu::ComputePipelineStateRef& state() const = 0;
    virtual gpu::Size threadsPerGroup1D() const = 0;
    virtual gpu::Size threadsPerGroup2D() const = 0;
    // The grid a pass with these arguments covers, or nothing when there is nothing
    // to derive it from.
    virtual std::optional<gpu::Size> gridSize(const std::vector<gpu::BufferRef>& buffers,
                                              const std::vector<gpu::TextureRef>& textures,
                                              std::optional<gpu::Size> size) const = 0;
    // Binds buffers and textures by position and dispatches; never commits.
    virtual void encode(const gpu::CommandBufferRef& commandBuffer, const std::vector<gpu::BufferRef>& buffers,
                        const std::vector<gpu::TextureRef>& textures,
                        std::optional<gpu::Size> size = std::nullopt) const = 0;
    // Issues the threadgroups covering `grid` on an open encoder.
    virtual void dispatch(gpu::ComputeCommandEncoder& encoder, gpu::Size grid) const = 0;
};

}  // namespace orbelle::render
