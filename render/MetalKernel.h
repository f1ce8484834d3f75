// One compute pipeline made from a named kernel of the library, with its two
// threadgroup shapes; encodes one pass onto a command buffer the caller commits.
#pragma once

#include "gpu/Device.h"
#include "render/MetalShader.h"

#include <string>

namespace orbelle::render {

class MetalKernel : public MetalShader {
public:
    // Compiles `kernel` on `device` (null: the system default device). Stops the program
    // when there is no device or no such kernel.
    explicit MetalKernel(const std::string& kernel, gpu::DeviceRef device = nullptr);

    const std::string& name() const override { return name_; }
    const gpu::ComputePipelineStateRef& state() const override { return state_; }
    // (T, 1, 1) with T the pipeline's maxTotalThreadsPerThreadgroup.
    gpu::Size threadsPerGroup1D() const override { return threadsPerGroup1D_; }
    // (E, T / E, 1) with E the pipeline's threadExecutionWidth.
    gpu::Size threadsPerGroup2D() const override { return threadsPerGroup2D_; }

    // The given size; else the extent of the LAST texture; else one thread per 32-bit
    // value of the FIRST buffer; else nothing.
    std::optional<gpu::Size> gridSize(const std::vector<gpu::BufferRef>& buffers,
                                      const std::vector<gpu::TextureRef>& textures,
                                      std::optional<gpu::Size> size) const override;
    void encode(const gpu::CommandBufferRef& commandBuffer, const std::vector<gpu::BufferRef>& buffers,
                const std::vector<gpu::TextureRef>& textures,
                std::optional<gpu::Size> size = std::nullopt) const override;
    // depth >= 2: a 3-D dispatch of 2-D groups; else height >= 2: a 2-D dispatch; else 1-D.
    // Counts are rounded up, so threads beyond the grid run too.
    void dispatch(gpu::ComputeCommandEncoder& encoder, gpu::Size grid) const override;

private:
    std::string name_;
    gpu::ComputePipelineStateRef state_;
    gpu::Size threadsPerGroup1D_;
    gpu::Size threadsPerGroup2D_;
};

}  // namespace orbelle::render
