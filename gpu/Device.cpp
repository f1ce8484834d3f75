// The process's one compute device and its worker, which runs every committed
// command buffer in commit order.
#include "gpu/Device.h"

#include "platform/MemoryCheck.h"

#include <unistd.h>

#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

namespace orbelle::gpu {

namespace {

std::atomic<bool> deviceDisabled{false};

// Like a GPU's working-set limit: one object may take at most half of physical memory.
std::size_t physicalLimit() {
    static const std::size_t limit = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || pageSize <= 0)
            return std::size_t(1) << 32;
        return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 2;
    }();
    return limit;
}

std::atomic<std::size_t> loweredLimit{0};  // 0: none

std::size_t maxAllocation() {
    const std::size_t lowered = loweredLimit.load();
    return lowered ? lowered : physicalLimit();
}

// Whether an object of `length` bytes may be made: under the limit, and, when large,
// backed by memory the system reports as available (below that, asking costs more
// than the object).
bool allocatable(std::size_t length) {
    constexpr std::size_t large = std::size_t{64} << 20;
    return length <= maxAllocation() && (length < large || platform::memoryAvailable(length));
}

}  // namespace

struct Device::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<CommandBufferRef> pending;
    bool running = false;   // a command buffer is executing
    bool stopping = false;  // the process is exiting: run nothing more
    std::thread thread;
    // Passes run in an arena of high priority: when background work (the pixel sorts)
    // keeps the cores busy, a frame or a colour pass still gets them first.
    tbb::task_arena arena{tbb::task_arena::automatic, 1, tbb::task_arena::priority::high};

    void run() {
        for (;;) {
            CommandBufferRef next;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !pending.empty() && !stopping; });
                next = std::move(pending.front());
                pending.pop_front();
                running = true;
            }
            arena.execute([&] { next->execute(); });
            next.reset();
            {
                std::lock_guard lock(mutex);
                running = false;
                if (pending.empty() || stopping)
                    idle.notify_all();
            }
        }
    }
};

namespace {

Device::Worker* exitingWorker = nullptr;

// At exit the worker finishes the pass it is running and starts no other, so no
// pass runs while the libraries it uses (oneTBB) are being torn down.
void stopWorkerAtExit() {
    Device::Worker* w = exitingWorker;
    std::unique_lock lock(w->mutex);
    w->stopping = true;
    w->idle.wait(lock, [w] { return !w->running; });
}

}  // namespace

Device::Device() : worker_(std::make_unique<Worker>()) {
    worker_->thread = std::thread([w = worker_.get()] { w->run(); });
    worker_->thread.detach();
    exitingWorker = worker_.get();
    std::atexit(stopWorkerAtExit);
}

// The device lives for the whole process; its worker is never joined.
Device::~Device() { (void)worker_.release(); }

DeviceRef Device::systemDefault() {
    if (deviceDisabled.load())
        return nullptr;
    static DeviceRef* device = new DeviceRef(new Device);
    return *device;
}

void Device::setSystemDefaultDisabled(bool disabled) { deviceDisabled.store(disabled); }

void Device::setMaxAllocation(std::optional<std::size_t> bytes) { loweredLimit.store(bytes ? *bytes : 0); }

BufferRef Device::newBufferWithLength(std::size_t length) {
    if (length == 0 || !allocatable(length))
        return nullptr;
    try {
        return std::make_shared<Buffer>(length);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

BufferRef Device::newBufferWithBytes(const void* bytes, std::size_t length) {
    BufferRef buffer = newBufferWithLength(length);
    if (buffer)
        std::memcpy(buffer->contents(), bytes, length);
    return buffer;
}

BufferRef Device::newBufferWithBytesNoCopy(void* pointer, std::size_t length, Buffer::Deallocator deallocator) {
    if (!pointer || length == 0)
        return nullptr;
    try {
        return std::make_shared<Buffer>(pointer, length, std::move(deallocator));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

TextureRef Device::newTextureWithDescriptor(const TextureDescriptor& d) {
    if (d.width == 0 || d.height == 0 || d.arrayLength == 0 || d.width > maxTextureSide ||
        d.height > maxTextureSide || d.arrayLength > 2048)
        return nullptr;
    const std::size_t slices = d.textureType == TextureType::type2DArray ? d.arrayLength : 1;
    const std::size_t rows = d.textureType == TextureType::type1D ? 1 : d.height;
    if (!allocatable(bytesPerTexel(d.pixelFormat) * d.width * rows * slices))
        return nullptr;
    try {
        return std::make_shared<Texture>(d);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CommandQueueRef Device::newCommandQueue() { return std::make_shared<CommandQueue>(shared_from_this()); }

LibraryRef Device::newDefaultLibrary() { return std::make_shared<Library>(); }

ComputePipelineStateRef Device::newComputePipelineStateWithFunction(FunctionRef function) {
    if (!function || !function->entry())
        return nullptr;
    return std::make_shared<ComputePipelineState>(std::move(function));
}

void Device::enqueue(CommandBufferRef commandBuffer) {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->pending.push_back(std::move(commandBuffer));
    }
    worker_->wake.notify_one();
}

void Device::waitUntilIdle() {
    std::unique_lock lock(worker_->mutex);
    worker_->idle.wait(lock, [this] { return worker_->pending.empty() && !worker_->running; });
}

}  // namespace orbelle::gpu
