// Command buffers record passes as closures; the device's worker runs them in commit order.
#include "gpu/CommandBuffer.h"

#include "gpu/Device.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <cstring>

namespace orbelle::gpu {

// The status check and the setting of encoding_ happen under one lock, so of two threads asking at
// once only one gets an encoder. The encoder holds a shared reference to this buffer, which
// therefore has to be owned by a shared_ptr already, as CommandQueue::commandBuffer() makes it.
std::shared_ptr<ComputeCommandEncoder> CommandBuffer::computeCommandEncoder() {
    std::lock_guard lock(mutex_);
    if (status_ != CommandBufferStatus::notEnqueued || encoding_)
        return nullptr;
    encoding_ = true;
    return std::make_shared<ComputeCommandEncoder>(shared_from_this());
}

std::shared_ptr<BlitCommandEncoder> CommandBuffer::blitCommandEncoder() {
    std::lock_guard lock(mutex_);
    if (status_ != CommandBufferStatus::notEnqueued || encoding_)
        return nullptr;
    encoding_ = true;
    return std::make_shared<BlitCommandEncoder>(shared_from_this());
}

void CommandBuffer::record(std::function<void()> command) {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
}

void CommandBuffer::encoderEnded() {
    std::lock_guard lock(mutex_);
    encoding_ = false;
}

// The status changes under the lock, so a second call, even from another thread, returns before it
// can queue the buffer twice.
void CommandBuffer::commit() {
    {
        std::lock_guard lock(mutex_);
        if (status_ != CommandBufferStatus::notEnqueued)
            return;
        status_ = CommandBufferStatus::committed;
    }
    // Called with mutex_ released, because the worker may start execute() at once and that takes
    // the same mutex. The reference passed on keeps the buffer alive until it has run, even if the
    // caller drops its own.
    device_->enqueue(shared_from_this());
}

void CommandBuffer::execute() {
    std::vector<std::function<void()>> commands;
    {
        std::lock_guard lock(mutex_);
        status_ = CommandBufferStatus::scheduled;
        // Taken out under the lock and run outside it, so status() and new waiters are not held up
        // for the length of the passes.
        commands.swap(commands_);
    }
    for (auto& command : commands)
        command();
    commands.clear();  // release the bound resources before anyone is told
    std::vector<std::function<void(CommandBuffer&)>> handlers;
    {
        std::lock_guard lock(mutex_);
        // Swapped only after the commands have run, so a handler added while they were running is
        // still called.
        handlers.swap(handlers_);
    }
    for (auto& handler : handlers)
        handler(*this);
    {
        std::lock_guard lock(mutex_);
        // Set after the handlers return, so a woken waiter finds their effects in place. Changing
        // it under the mutex means a waiter cannot miss the notification between its check and its
        // sleep.
        status_ = CommandBufferStatus::completed;
    }
    completed_.notify_all();
}

void CommandBuffer::waitUntilCompleted() {
    std::unique_lock lock(mutex_);
    if (status_ == CommandBufferStatus::notEnqueued)
        return;
    completed_.wait(lock, [this] { return status_ == CommandBufferStatus::completed; });
}

void CommandBuffer::addCompletedHandler(std::function<void(CommandBuffer&)> handler) {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
}

CommandBufferStatus CommandBuffer::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

CommandBufferRef CommandQueue::commandBuffer() { return std::make_shared<CommandBuffer>(device_); }

// Compute passes

void ComputeCommandEncoder::setComputePipelineState(ComputePipelineStateRef state) { state_ = std::move(state); }

// Bindings stay set from one dispatch to the next until replaced; an index of maxBindings or more
// is ignored.
void ComputeCommandEncoder::setBuffer(BufferRef buffer, std::size_t /*offset*/, std::size_t index) {
    if (index < maxBindings)
        arguments_.buffers[index] = std::move(buffer);
}

void ComputeCommandEncoder::setTexture(TextureRef texture, std::size_t index) {
    if (index < maxBindings)
        arguments_.textures[index] = std::move(texture);
}

void ComputeCommandEncoder::dispatchThreadgroups(Size threadgroups, Size threadsPerThreadgroup) {
    if (ended_ || !state_)
        return;
    // Small buffers are parameters: their bytes are taken now, so that a later
    // rewrite by the CPU cannot change this pass while it is pending. A buffer that
    // passes write is no parameter: an earlier pass may still be writing it, and this
    // one must read what that pass leaves, so it stays live.
    PassArguments arguments = arguments_;
    for (std::size_t i = 0; i < maxBindings; ++i) {
        const BufferRef& b = arguments.buffers[i];
        if (b && b->length() <= PassArguments::maxConstantBufferLength && !b->writtenByPasses()) {
            // Held by shared_ptr, so copies of the recorded closure share one set of bytes.
            auto copy = std::make_shared<std::vector<std::byte>>(b->length());
            std::memcpy(copy->data(), b->contents(), b->length());
            arguments.captured[i] = std::move(copy);
        }
    }
    const KernelEntry entry = state_->function().entry();
    commandBuffer_->record([entry, arguments = std::move(arguments), threadgroups, threadsPerThreadgroup] {
        // Groups are numbered x first, then y, then depth. For 4 x 3 x 2 groups, groupsXY is 12
        // and total 24; g = 17 gives x = 17 % 4 = 1, y = (17 / 4) % 3 = 1 and depth 17 / 12 = 1.
        const std::uint64_t groupsXY = threadgroups.width * threadgroups.height;
        const std::uint64_t total = groupsXY * threadgroups.depth;
        // An empty dispatch also leaves here, before a zero width or height could be used as a
        // divisor.
        if (total == 0)
            return;
        // Returns only when every group is done, so the next command sees this pass's full output.
        // Groups run in no fixed order, so a kernel cannot count on another group's result.
        tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, total), [&](const tbb::blocked_range<std::uint64_t>& r) {
            ThreadgroupContext context{&arguments, {}, threadsPerThreadgroup};
            for (std::uint64_t g = r.begin(); g != r.end(); ++g) {
                context.threadgroupPosition = {g % threadgroups.width, (g / threadgroups.width) % threadgroups.height,
                                               g / groupsXY};
                entry(context);
            }
        });
    });
}

void ComputeCommandEncoder::endEncoding() {
    if (ended_)
        return;
    // Without this flag a repeated call would clear encoding_ while a later encoder is open on the
    // same buffer.
    ended_ = true;
    commandBuffer_->encoderEnded();
}

// Blits

void BlitCommandEncoder::copyFromTexture(TextureRef source, std::uint64_t sourceSlice, std::uint64_t sourceLevel,
                                         Origin sourceOrigin, Size sourceSize, TextureRef destination,
                                         std::uint64_t destinationSlice, std::uint64_t destinationLevel,
                                         Origin destinationOrigin) {
    // The formats must match because rows are copied as raw bytes, with no conversion.
    if (ended_ || !source || !destination || source->pixelFormat() != destination->pixelFormat() ||
        sourceLevel != 0 || destinationLevel != 0)
        return;
    commandBuffer_->record([=] {
        // Each origin is compared first so that the subtraction cannot wrap, as adding origin and
        // size could. With a width of 100 and x = 90, a region 10 wide fits and one 11 wide does
        // not.
        const auto fits = [](const Texture& t, std::uint64_t slice, Origin o, Size s) {
            return slice < t.arrayLength() && o.x <= t.width() && s.width <= t.width() - o.x &&
                   o.y <= t.height() && s.height <= t.height() - o.y;
        };
        // A region that reaches outside either texture is dropped whole, not clipped.
        if (!fits(*source, sourceSlice, sourceOrigin, sourceSize) ||
            !fits(*destination, destinationSlice, destinationOrigin, sourceSize))
            return;
        const std::size_t run = sourceSize.width * source->bytesPerTexel();
        for (std::uint64_t row = 0; row < sourceSize.height; ++row)
            std::memcpy(destination->texelPointer(destinationOrigin.x, destinationOrigin.y + row, destinationSlice),
                        source->texelPointer(sourceOrigin.x, sourceOrigin.y + row, sourceSlice), run);
    });
}

void BlitCommandEncoder::copyFromTexture(TextureRef source, TextureRef destination) {
    if (!source || !destination)
        return;
    // Only slices present in both are copied: 6 into 4 copies 4. Each becomes its own command, and
    // the overload called checks ended_ and the formats.
    const std::uint64_t slices = std::min(source->arrayLength(), destination->arrayLength());
    for (std::uint64_t s = 0; s < slices; ++s)
        copyFromTexture(source, s, 0, {}, {source->width(), source->height(), 1}, destination, s, 0, {});
}

void BlitCommandEncoder::endEncoding() {
    if (ended_)
        return;
    ended_ = true;
    commandBuffer_->encoderEnded();
}

}  // namespace orbelle::gpu
