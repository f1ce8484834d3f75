// The kernel wrapper: pipeline construction, the grid rule and the dispatch shapes.
#include "render/MetalKernel.h"

#include "platform/Fatal.h"

#include <algorithm>

namespace orbelle::render {

namespace {

// Integer division rounded up: 1000 over 32 gives 1031 / 32 = 32, and 0 gives 0. b must not be
// zero.
std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

MetalKernel::MetalKernel(const std::string& kernel, gpu::DeviceRef device) : name_(kernel) {
    if (!device)
        device = gpu::Device::systemDefault();
    if (!device)
        platform::fatalError(platform::noDeviceMessage);
    gpu::LibraryRef library = device->newDefaultLibrary();
    // A missing library or function is carried on as null, so either failure ends at the one check
    // below, with the kernel's name in the message.
    gpu::FunctionRef function = library ? library->newFunctionWithName(kernel) : nullptr;
    state_ = function ? device->newComputePipelineStateWithFunction(function) : nullptr;
    if (!state_)
        platform::fatalError(std::string(platform::noPipelineMessage) + kernel);
    // The device reports both as at least 1; the max() only keeps a zero away from the divisions.
    const std::uint64_t t = std::max<std::uint64_t>(state_->maxTotalThreadsPerThreadgroup(), 1);
    // The upper bound t keeps t / e at 1 or more, so dispatch() never divides by zero rows.
    const std::uint64_t e = std::clamp<std::uint64_t>(state_->threadExecutionWidth(), 1, t);
    threadsPerGroup1D_ = {t, 1, 1};
    // The division drops the remainder, so a group never exceeds t threads: t = 1000 and e = 32
    // give 32 x 31 = 992.
    threadsPerGroup2D_ = {e, t / e, 1};
}

std::optional<gpu::Size> MetalKernel::gridSize(const std::vector<gpu::BufferRef>& buffers,
                                               const std::vector<gpu::TextureRef>& textures,
                                               std::optional<gpu::Size> size) const {
    if (size)
        return size;
    if (!textures.empty()) {
        // A missing target (a map too large for the device) gives no pass at all.
        if (!textures.back())
            return std::nullopt;
        // Callers put the output last: ProjectedView passes the map's texture, then the drawable,
        // and the grid follows the drawable.
        const gpu::Texture& target = *textures.back();
        return gpu::Size{target.width(), target.height(), target.depth()};
    }
    // length() counts bytes, so 4096 bytes give 1024 threads.
    if (!buffers.empty() && buffers.front())
        return gpu::Size{buffers.front()->length() / 4, 1, 1};
    return std::nullopt;
}

void MetalKernel::encode(const gpu::CommandBufferRef& commandBuffer, const std::vector<gpu::BufferRef>& buffers,
                         const std::vector<gpu::TextureRef>& textures, std::optional<gpu::Size> size) const {
    const std::optional<gpu::Size> grid = gridSize(buffers, textures, size);
    // Leaving before an encoder is opened keeps a skipped pass from adding anything to the
    // caller's command buffer.
    if (!grid || !commandBuffer)
        return;
    std::shared_ptr<gpu::ComputeCommandEncoder> encoder = commandBuffer->computeCommandEncoder();
    if (!encoder)
        return;
    encoder->setComputePipelineState(state_);
    // The position in the vector is the binding index, so its order must match the kernel's
    // arguments; textures count from 0 separately.
    for (std::size_t i = 0; i < buffers.size(); ++i)
        encoder->setBuffer(buffers[i], 0, i);
    for (std::size_t i = 0; i < textures.size(); ++i)
        encoder->setTexture(textures[i], i);
    dispatch(*encoder, *grid);
    encoder->endEncoding();
}

void MetalKernel::dispatch(gpu::ComputeCommandEncoder& encoder, gpu::Size grid) const {
    const std::uint64_t e = threadsPerGroup2D_.width;
    const std::uint64_t rows = threadsPerGroup2D_.height;
    const std::uint64_t t = threadsPerGroup1D_.width;
    // With 32 x 32 groups, a 1000 x 600 grid takes 32 x 19 groups, which run 1024 x 608 threads.
    // Depth is not divided because a group is one layer deep.
    if (grid.depth >= 2)
        encoder.dispatchThreadgroups({ceilDiv(grid.width, e), ceilDiv(grid.height, rows), grid.depth},
                                     threadsPerGroup2D_);
    else if (grid.height >= 2)
        encoder.dispatchThreadgroups({ceilDiv(grid.width, e), ceilDiv(grid.height, rows), 1}, threadsPerGroup2D_);
    else
        encoder.dispatchThreadgroups({ceilDiv(grid.width, t), 1, 1}, threadsPerGroup1D_);
}

}  // namespace orbelle::render
