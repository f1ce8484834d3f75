// The compute device: a model of a GPU that runs its passes on the CPU's cores.
#pragma once

#include "gpu/Buffer.h"
#include "gpu/CommandBuffer.h"
#include "gpu/Library.h"
#include "gpu/Texture.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace orbelle::gpu {

class Device;
using DeviceRef = std::shared_ptr<Device>;

class Device : public std::enable_shared_from_this<Device> {
public:
    // The one device of the process, or null when the device is disabled.
    static DeviceRef systemDefault();
    // Tests switch the device off to reach the paths that run without one.
    static void setSystemDefaultDisabled(bool disabled);
    // Tests lower the largest object the device makes (nullopt: back to half of the
    // physical memory) to reach the paths of a map too large for it.
    static void setMaxAllocation(std::optional<std::size_t> bytes);

    // Each of these gives null when the object cannot be made (no memory, a size of 0,
    // a texture side above maxTextureSide, an array texture of 0 slices). A large object
    // is made only when the system reports the memory for it (platform/MemoryCheck.h).
    BufferRef newBufferWithLength(std::size_t length);
    BufferRef newBufferWithBytes(const void* bytes, std::size_t length);
    // Wraps memory the caller owns; `deallocator` may be empty.
    BufferRef newBufferWithBytesNoCopy(void* pointer, std::size_t length, Buffer::Deallocator deallocator);
    TextureRef newTextureWithDescriptor(const TextureDescriptor& descriptor);
    CommandQueueRef newCommandQueue();
    LibraryRef newDefaultLibrary();
    ComputePipelineStateRef newComputePipelineStateWithFunction(FunctionRef function);

    // Blocks until every committed command buffer has run.
    void waitUntilIdle();

    // Used by CommandBuffer::commit.
    void enqueue(CommandBufferRef commandBuffer);

    ~Device();

    struct Worker;

private:
    Device();
    std::unique_ptr<Worker> worker_;
};

}  // namespace orbelle::gpu
