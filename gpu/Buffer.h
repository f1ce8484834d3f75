// A block of shared storage: the CPU writes through contents(), passes read the same bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace orbelle::gpu {

class Buffer {
public:
    using Deallocator = std::function<void(void* pointer, std::size_t length)>;

    // Buffers are made by Device; these constructors are its tools.
    // Owned storage of `length` bytes, zero-filled. Throws std::bad_alloc.
    explicit Buffer(std::size_t length);
    // Wraps memory someone else owns; `deallocator` (may be empty) runs when the buffer goes.
    Buffer(void* pointer, std::size_t length, Deallocator deallocator);
    ~Buffer();

    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::size_t length() const { return length_; }
    void* contents() const { return pointer_; }

    // A buffer that passes write (a transform's output) is never taken as a parameter:
    // a pass reads its live bytes, which commit order has completed by then. Any other
    // small buffer is a parameter that the CPU writes, and a pass takes its bytes when
    // it is encoded. Marked once, before the first pass that writes it is encoded.
    void markWrittenByPasses() { writtenByPasses_.store(true, std::memory_order_relaxed); }
    bool writtenByPasses() const { return writtenByPasses_.load(std::memory_order_relaxed); }

private:
    void* pointer_ = nullptr;
    std::size_t length_ = 0;
    bool owned_ = false;
    Deallocator deallocator_;
    std::atomic<bool> writtenByPasses_{false};
};

using BufferRef = std::shared_ptr<Buffer>;

}  // namespace orbelle::gpu
