// Command queues and command buffers.
//
// Every committed command buffer of the process runs on the device's one
// worker, in commit order, whatever queue it came from: a pass always sees the
// completed results of every pass committed before it.
#pragma once

#include "gpu/Library.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orbelle::gpu {

class Device;
class ComputeCommandEncoder;
class BlitCommandEncoder;
class CommandBuffer;
using CommandBufferRef = std::shared_ptr<CommandBuffer>;

enum class CommandBufferStatus { notEnqueued, committed, scheduled, completed };

class CommandBuffer : public std::enable_shared_from_this<CommandBuffer> {
public:
    explicit CommandBuffer(std::shared_ptr<Device> device) : device_(std::move(device)) {}

    // An encoder that records into this buffer; null once the buffer is committed
    // or while another encoder is open.
    std::shared_ptr<ComputeCommandEncoder> computeCommandEncoder();
    std::shared_ptr<BlitCommandEncoder> blitCommandEncoder();

    // Hands the buffer to the device; returns at once. Committing twice does nothing.
    void commit();
    // Blocks until the buffer has run (returns at once if it has, or if it was never committed).
    void waitUntilCompleted();
    // Runs on the device's worker after the buffer's work, before waiters wake.
    void addCompletedHandler(std::function<void(CommandBuffer&)> handler);

    CommandBufferStatus status() const;

    // Used by the encoders and the device.
    void record(std::function<void()> command);
    void encoderEnded();
    void execute();

private:
    std::shared_ptr<Device> device_;
    mutable std::mutex mutex_;
    std::condition_variable completed_;
    CommandBufferStatus status_ = CommandBufferStatus::notEnqueued;
    bool encoding_ = false;
    std::vector<std::function<void()>> commands_;
    std::vector<std::function<void(CommandBuffer&)>> handlers_;
};

class CommandQueue {
public:
    explicit CommandQueue(std::shared_ptr<Device> device) : device_(std::move(device)) {}
    CommandBufferRef commandBuffer();
    const std::shared_ptr<Device>& device() const { return device_; }

private:
    std::shared_ptr<Device> device_;
};

using CommandQueueRef = std::shared_ptr<CommandQueue>;

// Records one compute pass: a pipeline, bindings by index, one dispatch.
class ComputeCommandEncoder {
public:
    explicit ComputeCommandEncoder(CommandBufferRef commandBuffer) : commandBuffer_(std::move(commandBuffer)) {}
    void setComputePipelineState(ComputePipelineStateRef state);
    void setBuffer(BufferRef buffer, std::size_t offset, std::size_t index);
    void setTexture(TextureRef texture, std::size_t index);
    // Runs `threadgroups` groups of `threadsPerThreadgroup` threads. The bindings and the
    // contents of small parameter buffers (Buffer::writtenByPasses) are captured now.
    void dispatchThreadgroups(Size threadgroups, Size threadsPerThreadgroup);
    void endEncoding();

private:
    CommandBufferRef commandBuffer_;
    ComputePipelineStateRef state_;
    PassArguments arguments_;
    bool ended_ = false;
};

class BlitCommandEncoder {
public:
    explicit BlitCommandEncoder(CommandBufferRef commandBuffer) : commandBuffer_(std::move(commandBuffer)) {}
    // Copies a region of one slice into another texture of the same pixel format.
    void copyFromTexture(TextureRef source, std::uint64_t sourceSlice, std::uint64_t sourceLevel,
                         Origin sourceOrigin, Size sourceSize, TextureRef destination,
                         std::uint64_t destinationSlice, std::uint64_t destinationLevel,
                         Origin destinationOrigin);
    // Copies a whole texture into another of the same size and format.
    void copyFromTexture(TextureRef source, TextureRef destination);
    void endEncoding();

private:
    CommandBufferRef commandBuffer_;
    bool ended_ = false;
};

}  // namespace orbelle::gpu
