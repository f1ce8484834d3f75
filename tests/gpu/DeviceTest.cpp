// The compute device: grids and threadgroups, bindings by index, ordering of
// command buffers across queues, waiting, and parameters captured at encode time.
#include "gpu/Device.h"
#include "platform/MemoryCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

using namespace orbelle::gpu;

namespace {

// out[x + y*W + z*W*H] += 1 for every thread inside (W, H, D) given in constant buffer 1.
struct Grid {
    // The tests copy this struct byte for byte into a buffer, and the kernel reads it back through
    // a cast, so both sides must keep the same layout.
    std::uint32_t w, h, d;
};
// Called once per threadgroup, so it loops over the group's threads itself. A cell ends at 1 only
// if exactly one thread in the dispatch maps to it: a gap leaves 0, an overlap gives more.
void countThreads(const ThreadgroupContext& c) {
    auto* out = static_cast<std::uint32_t*>(c.arguments->deviceBuffer(0));
    const auto* g = static_cast<const Grid*>(c.arguments->constantBuffer(1));
    const Size& tp = c.threadsPerThreadgroup;
    for (std::uint64_t z = 0; z < tp.depth; ++z)
        for (std::uint64_t y = 0; y < tp.height; ++y)
            for (std::uint64_t x = 0; x < tp.width; ++x) {
                // Position in the whole grid: group 31 of width 32 starts at 31 * 32 = 992, so
                // with w = 1000 its threads 0 to 7 count and 8 to 31 fall outside.
                const std::uint64_t gx = c.threadgroupPosition.width * tp.width + x;
                const std::uint64_t gy = c.threadgroupPosition.height * tp.height + y;
                const std::uint64_t gz = c.threadgroupPosition.depth * tp.depth + z;
                if (gx < g->w && gy < g->h && gz < g->d)
                    out[gx + gy * g->w + gz * g->w * g->h] += 1;
            }
}

// out[i] = constant buffer 1's float + in[i] for i < n; in at buffer index 2.
void addParameter(const ThreadgroupContext& c) {
    auto* out = static_cast<float*>(c.arguments->deviceBuffer(0));
    const float add = *static_cast<const float*>(c.arguments->constantBuffer(1));
    const auto* in = static_cast<const float*>(c.arguments->deviceBuffer(2));
    // The element count comes from the output buffer's byte length, 4 bytes per float, so no
    // separate size has to be bound.
    const std::uint64_t n = c.arguments->bufferLength(0) / 4;
    for (std::uint64_t x = 0; x < c.threadsPerThreadgroup.width; ++x) {
        // With n = 2000 and groups of 1024, the second group covers 1024 to 2047; the check below
        // drops its last 48 threads, which would write past the buffer.
        const std::uint64_t i = c.threadgroupPosition.width * c.threadsPerThreadgroup.width + x;
        if (i < n)
            out[i] = add + in[i];
    }
}

// Writes texel (x, y) of texture 0 with (x, y, slice, 1) for its whole extent.
void fillTexture(const ThreadgroupContext& c) {
    // The extent is taken from the bound texture, so a 32 x 32 group over a 3 x 2 texture writes
    // six texels per slice and skips the rest.
    Texture* t = c.arguments->texture(0);
    const Size& tp = c.threadsPerThreadgroup;
    for (std::uint64_t z = 0; z < tp.depth; ++z)
        for (std::uint64_t y = 0; y < tp.height; ++y)
            for (std::uint64_t x = 0; x < tp.width; ++x) {
                const std::uint64_t gx = c.threadgroupPosition.width * tp.width + x;
                const std::uint64_t gy = c.threadgroupPosition.height * tp.height + y;
                const std::uint64_t gz = c.threadgroupPosition.depth * tp.depth + z;
                if (gx < t->width() && gy < t->height() && gz < t->arrayLength()) {
                    const float v[4] = {float(gx), float(gy), float(gz), 1};
                    // Copies 16 bytes per texel, so the texture must be rgba32Float; a smaller
                    // format would have its neighbouring texels overwritten.
                    std::memcpy(t->texelPointer(gx, gy, gz), v, sizeof v);
                }
            }
}

// A gate the test holds shut while it looks at passes that must still be pending.
// Shut while a HeldGate lives; opened by release() or when the HeldGate goes.
struct Gate {
    // Guards `open`, which the test thread changes while a kernel may be waiting on it.
    std::mutex mutex;
    std::condition_variable opened;
    // Starts open, so a gated kernel that runs with no HeldGate alive passes straight through.
    bool open = true;
};
// One gate for the whole process, because a kernel is a plain function and has no other way to
// reach the test's state. Two HeldGates at once would share it, and the first release would open
// it for both.
Gate& gate() {
    static Gate g;
    return g;
}
class HeldGate {
public:
    // Must be constructed before the gated pass is committed; otherwise the pass could finish
    // before the test looks at it.
    HeldGate() {
        std::lock_guard lock(gate().mutex);
        gate().open = false;
    }
    // Opens the gate even when a failed ASSERT leaves the test early, so that a waiting kernel is
    // not stuck for the rest of the run. After an explicit release() this second call changes
    // nothing.
    ~HeldGate() { release(); }
    // A copy would open the gate from its own destructor while the original still means to hold
    // it.
    HeldGate(const HeldGate&) = delete;
    HeldGate& operator=(const HeldGate&) = delete;
    void release() {
        {
            // The flag changes under the mutex so that a kernel which has just seen the gate shut,
            // but is not yet asleep, cannot miss the notification.
            std::lock_guard lock(gate().mutex);
            gate().open = true;
        }
        // Notified after the lock is dropped, so a woken kernel does not at once block on the
        // mutex.
        gate().opened.notify_all();
    }
};

// Waits for the gate, then writes 1 into buffer 0; shows whether later passes wait for it.
void gatedWriteOne(const ThreadgroupContext& c) {
    {
        std::unique_lock lock(gate().mutex);
        // The predicate covers both a gate that is already open, where there is no wait, and
        // spurious wake-ups.
        gate().opened.wait(lock, [] { return gate().open; });
    }
    *static_cast<float*>(c.arguments->deviceBuffer(0)) = 1;
}
// buffer 1 = buffer 0 + 1
void readPlusOne(const ThreadgroupContext& c) {
    *static_cast<float*>(c.arguments->deviceBuffer(1)) = *static_cast<float*>(c.arguments->deviceBuffer(0)) + 1;
}

// Runs during static initialisation, so the kernels can be found by name once the tests start. The
// chain stops at the first registration that returns false, and the first test asserts the result.
const bool registered = registerKernel("test_count", countThreads) && registerKernel("test_add", addParameter) &&
                        registerKernel("test_fill", fillTexture) && registerKernel("test_gated", gatedWriteOne) &&
                        registerKernel("test_plus_one", readPlusOne);

// Builds a pipeline from a registered kernel's name. An unknown name gives a null function and
// from it a null pipeline, as DeclaresGpuLimits checks.
ComputePipelineStateRef pipeline(const char* name) {
    DeviceRef device = Device::systemDefault();
    return device->newComputePipelineStateWithFunction(device->newDefaultLibrary()->newFunctionWithName(name));
}

}  // namespace

TEST(Device, DeclaresGpuLimits) {
    ASSERT_TRUE(registered);
    DeviceRef device = Device::systemDefault();
    ASSERT_TRUE(device);
    // Repeated calls give the same device, which lets the tests here fetch it anew and still share
    // its state.
    EXPECT_EQ(device, Device::systemDefault());
    auto state = pipeline("test_count");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->maxTotalThreadsPerThreadgroup(), 1024u);
    EXPECT_EQ(state->threadExecutionWidth(), 32u);
    EXPECT_EQ(device->newDefaultLibrary()->newFunctionWithName("no_such_kernel"), nullptr);
    EXPECT_EQ(device->newComputePipelineStateWithFunction(nullptr), nullptr);
}

TEST(Device, CanBeDisabledForTests) {
    // The switch applies to the whole process, so it must be turned back before the test ends:
    // later tests use the device without a null check. EXPECT rather than ASSERT keeps a failure
    // from skipping that step.
    Device::setSystemDefaultDisabled(true);
    EXPECT_EQ(Device::systemDefault(), nullptr);
    Device::setSystemDefaultDisabled(false);
    EXPECT_NE(Device::systemDefault(), nullptr);
}

TEST(Device, RefusesObjectsItCannotMake) {
    DeviceRef device = Device::systemDefault();
    EXPECT_EQ(device->newBufferWithLength(0), nullptr);
    EXPECT_EQ(device->newBufferWithLength(std::size_t(1) << 62), nullptr);
    // One texel past the widest allowed side; the same descriptor is then retried at exactly the
    // limit, which must succeed, and at zero, which must not.
    auto d = TextureDescriptor::texture2D(PixelFormat::rgba8Unorm, maxTextureSide + 1, 1, false);
    EXPECT_EQ(device->newTextureWithDescriptor(d), nullptr);
    d.width = maxTextureSide;
    EXPECT_NE(device->newTextureWithDescriptor(d), nullptr);
    d.width = 0;
    EXPECT_EQ(device->newTextureWithDescriptor(d), nullptr);
}

TEST(Device, LargeObjectsNeedTheMemoryTheSystemCanGiveAndTheLimitCanBeLowered) {
    DeviceRef device = Device::systemDefault();
    const std::size_t large = std::size_t{80} << 20;  // 80 MiB, never touched
    // One byte less than the request, so the refusal comes from the cap alone. The cap is
    // process-wide and is lifted below before the same size is tried again.
    orbelle::platform::setMemoryCap(large - 1);
    EXPECT_EQ(device->newBufferWithLength(large), nullptr);
    auto d = TextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 8192, 4096, false);  // 128 MiB
    EXPECT_EQ(device->newTextureWithDescriptor(d), nullptr);
    EXPECT_NE(device->newBufferWithLength(1 << 20), nullptr);  // small objects do not ask
    orbelle::platform::setMemoryCap(std::nullopt);
    EXPECT_NE(device->newBufferWithLength(large), nullptr);

    // A separate limit on the size of one object, and an inclusive one: 4096 bytes pass, 4097 do
    // not.
    Device::setMaxAllocation(4096);
    EXPECT_EQ(device->newBufferWithLength(4097), nullptr);
    EXPECT_NE(device->newBufferWithLength(4096), nullptr);
    // 33 x 32 texels of 4 bytes are 4224 bytes, so textures are held to the same limit as buffers.
    EXPECT_EQ(device->newTextureWithDescriptor(TextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 33, 32, false)),
              nullptr);
    // Restores the default for the tests that follow, which allocate far more than 4096 bytes.
    Device::setMaxAllocation(std::nullopt);
    EXPECT_NE(device->newBufferWithLength(4097), nullptr);
}

TEST(Buffer, SharedStorageAndWrappedMemory) {
    DeviceRef device = Device::systemDefault();
    const float values[3] = {1, 2, 3};
    BufferRef copy = device->newBufferWithBytes(values, sizeof values);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->length(), 12u);
    EXPECT_EQ(std::memcmp(copy->contents(), values, sizeof values), 0);

    bool released = false;
    float owned[2] = {4, 5};
    {
        // The buffer uses the caller's memory in place, so `owned` must outlive it. The callback
        // receives the original pointer and length, and runs when the last reference goes at the
        // end of this block.
        BufferRef wrapped =
            device->newBufferWithBytesNoCopy(owned, sizeof owned, [&](void* p, std::size_t n) {
                released = p == owned && n == sizeof owned;
            });
        ASSERT_TRUE(wrapped);
        EXPECT_EQ(wrapped->contents(), owned);
        EXPECT_FALSE(released);
    }
    EXPECT_TRUE(released);
}

TEST(Texture, RegionsInAndOut) {
    DeviceRef device = Device::systemDefault();
    TextureDescriptor d;
    d.textureType = TextureType::type2DArray;
    d.pixelFormat = PixelFormat::rgba32Float;
    d.width = 4;
    d.height = 3;
    d.arrayLength = 2;
    TextureRef t = device->newTextureWithDescriptor(d);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->depth(), 1u);
    // 4 texels of 16 bytes each.
    EXPECT_EQ(t->bytesPerRow(), 64u);

    // A 2 x 2 region of four channels. The values run from 1 to 16, so none can be mistaken for
    // the zeros of an unwritten texel.
    std::vector<float> in(2 * 2 * 4);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = float(i + 1);
    t->replaceRegion(Region::make2D(1, 1, 2, 2), 0, 1, in.data(), 2 * 16, 0);
    // Filled with -1 so that a read which copies nothing cannot pass for a good one.
    std::vector<float> out(in.size(), -1);
    t->getBytes(out.data(), 2 * 16, 0, Region::make2D(1, 1, 2, 2), 0, 1);
    EXPECT_EQ(out, in);
    // slice 0 untouched, and a region past the edge is ignored
    t->getBytes(out.data(), 2 * 16, 0, Region::make2D(1, 1, 2, 2), 0, 0);
    EXPECT_EQ(out, std::vector<float>(in.size(), 0));
    t->replaceRegion(Region::make2D(3, 0, 2, 1), 0, 0, in.data(), 32, 0);
    t->getBytes(out.data(), 2 * 16, 0, Region::make2D(1, 1, 2, 2), 0, 0);
    EXPECT_EQ(out, std::vector<float>(in.size(), 0));

    // The descriptor still says height 3 and arrayLength 2; a 1D texture ignores both and reports
    // 1 for each. Its row is 4 texels of 4 bytes.
    d.textureType = TextureType::type1D;
    d.pixelFormat = PixelFormat::rgba8Unorm;
    TextureRef line = device->newTextureWithDescriptor(d);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->height(), 1u);
    EXPECT_EQ(line->arrayLength(), 1u);
    EXPECT_EQ(line->bytesPerRow(), 16u);
}

// Rounded-up threadgroups cover the whole grid exactly once; threads outside it run
// and are left alone by the kernel.
TEST(ComputeEncoder, ThreadgroupsCoverTheGridOnce) {
    DeviceRef device = Device::systemDefault();
    auto state = pipeline("test_count");
    struct Case {
        Grid grid;
        Size groups;
        Size threads;
    };
    // The cases are an underfull group, one thread more than a group holds, rounding up in two
    // directions, and slices covered by 12 groups of depth 1.
    const Case cases[] = {
        {{1000, 1, 1}, {1, 1, 1}, {1024, 1, 1}},
        {{1025, 1, 1}, {2, 1, 1}, {1024, 1, 1}},
        {{1000, 700, 1}, {32, 22, 1}, {32, 32, 1}},  // 1024 x 704 threads
        {{5, 5, 12}, {1, 1, 12}, {32, 32, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grid.w << "x" << c.grid.h << "x" << c.grid.d);
        const std::size_t n = std::size_t(c.grid.w) * c.grid.h * c.grid.d;
        // The kernel adds to what is already there, so the expected count of 1 relies on a new
        // buffer reading as zero.
        BufferRef out = device->newBufferWithLength(n * 4);
        BufferRef grid = device->newBufferWithBytes(&c.grid, sizeof c.grid);
        auto commands = device->newCommandQueue()->commandBuffer();
        auto encoder = commands->computeCommandEncoder();
        ASSERT_TRUE(encoder);
        encoder->setComputePipelineState(state);
        encoder->setBuffer(out, 0, 0);
        encoder->setBuffer(grid, 0, 1);
        encoder->dispatchThreadgroups(c.groups, c.threads);
        encoder->endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
        EXPECT_EQ(commands->status(), CommandBufferStatus::completed);
        const auto* counts = static_cast<const std::uint32_t*>(out->contents());
        // Mismatches are summed and checked once, since a check per cell could print up to 700,000
        // failures.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < n; ++i)
            wrong += counts[i] != 1;
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(ComputeEncoder, BindsBuffersAndTexturesByIndex) {
    DeviceRef device = Device::systemDefault();
    TextureDescriptor d;
    d.textureType = TextureType::type2DArray;
    d.pixelFormat = PixelFormat::rgba32Float;
    d.width = 3;
    d.height = 2;
    d.arrayLength = 12;
    // Bound at index 1, which the kernel does not use. It shows that writes go to the texture at
    // index 0 and nowhere else.
    TextureRef unused = device->newTextureWithDescriptor(d);
    TextureRef target = device->newTextureWithDescriptor(d);
    auto commands = device->newCommandQueue()->commandBuffer();
    auto encoder = commands->computeCommandEncoder();
    encoder->setComputePipelineState(pipeline("test_fill"));
    encoder->setTexture(target, 0);
    encoder->setTexture(unused, 1);
    encoder->dispatchThreadgroups({1, 1, 12}, {32, 32, 1});
    encoder->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    float texel[4];
    // The last texel of the last slice, so a dispatch that stopped short in any direction would be
    // noticed. Its expected value is its own position, (2, 1, 11), followed by 1.
    target->getBytes(texel, 16, 0, Region::make2D(2, 1, 1, 1), 0, 11);
    EXPECT_EQ(texel[0], 2);
    EXPECT_EQ(texel[1], 1);
    EXPECT_EQ(texel[2], 11);
    EXPECT_EQ(texel[3], 1);
    unused->getBytes(texel, 16, 0, Region::make2D(2, 1, 1, 1), 0, 11);
    // The kernel writes 1 into the fourth channel, so 0 here means this texel was not written.
    EXPECT_EQ(texel[3], 0);
}

// Two passes encoded back to back over one parameter buffer, rewritten between them,
// each see their own value; the big input buffer is read live.
TEST(ComputeEncoder, CapturesParametersWhenEncoded) {
    DeviceRef device = Device::systemDefault();
    auto queue = device->newCommandQueue();
    BufferRef parameter = device->newBufferWithLength(4);
    const std::size_t n = 2000;
    // Longer than maxConstantBufferLength by the 8000 bytes the kernel reads, which puts it over
    // the size captured at encode time. A shorter buffer would be captured too and miss the later
    // write.
    BufferRef input = device->newBufferWithLength(PassArguments::maxConstantBufferLength + 4 * n);
    BufferRef first = device->newBufferWithLength(4 * n);
    BufferRef second = device->newBufferWithLength(4 * n);

    // Hold the worker so that both passes are still pending when the parameter changes.
    HeldGate held;
    BufferRef flag = device->newBufferWithLength(4);
    auto blocker = queue->commandBuffer();
    auto e0 = blocker->computeCommandEncoder();
    e0->setComputePipelineState(pipeline("test_gated"));
    e0->setBuffer(flag, 0, 0);
    e0->dispatchThreadgroups({1, 1, 1}, {1, 1, 1});
    e0->endEncoding();
    blocker->commit();

    std::vector<CommandBufferRef> passes;
    for (auto& [out, value] : {std::pair{first, 10.0f}, std::pair{second, 20.0f}}) {
        *static_cast<float*>(parameter->contents()) = value;
        auto commands = queue->commandBuffer();
        auto encoder = commands->computeCommandEncoder();
        encoder->setComputePipelineState(pipeline("test_add"));
        encoder->setBuffer(out, 0, 0);
        encoder->setBuffer(parameter, 0, 1);
        encoder->setBuffer(input, 0, 2);
        // Rounds up: (2000 + 1023) / 1024 = 2 groups, or 2048 threads for 2000 elements.
        encoder->dispatchThreadgroups({(n + 1023) / 1024, 1, 1}, {1024, 1, 1});
        encoder->endEncoding();
        commands->commit();
        passes.push_back(commands);
    }
    *static_cast<float*>(parameter->contents()) = 99;
    // Written after both passes were encoded and committed, yet expected in the result: 20 + 0.5 =
    // 20.5 at index 5.
    static_cast<float*>(input->contents())[5] = 0.5f;  // before the passes run
    // The blocker ahead of it is still at the gate. Without this check the test could pass merely
    // because the passes ran before the parameter changed.
    EXPECT_NE(passes.front()->status(), CommandBufferStatus::completed);
    held.release();
    // Passes complete in commit order, so waiting for the last one covers the first as well.
    passes.back()->waitUntilCompleted();
    EXPECT_EQ(passes.front()->status(), CommandBufferStatus::completed);
    EXPECT_EQ(static_cast<float*>(first->contents())[0], 10);
    // The last element belongs to the second threadgroup, so both groups must have seen the
    // captured 20 and not the later 99.
    EXPECT_EQ(static_cast<float*>(second->contents())[n - 1], 20);
    EXPECT_EQ(static_cast<float*>(second->contents())[5], 20.5f);
}

// A pass committed on a second queue after one on the first sees its result.
TEST(CommandBuffer, RunInCommitOrderAcrossQueues) {
    DeviceRef device = Device::systemDefault();
    auto q1 = device->newCommandQueue();
    auto q2 = device->newCommandQueue();
    for (int round = 0; round < 3; ++round) {
        // The first pass cannot finish before both are committed: a second queue that
        // did not wait for it would read 0.
        HeldGate held;
        BufferRef a = device->newBufferWithLength(4);
        BufferRef b = device->newBufferWithLength(4);
        auto c1 = q1->commandBuffer();
        auto e1 = c1->computeCommandEncoder();
        e1->setComputePipelineState(pipeline("test_gated"));
        e1->setBuffer(a, 0, 0);
        e1->dispatchThreadgroups({1, 1, 1}, {1, 1, 1});
        e1->endEncoding();
        auto c2 = q2->commandBuffer();
        auto e2 = c2->computeCommandEncoder();
        e2->setComputePipelineState(pipeline("test_plus_one"));
        e2->setBuffer(a, 0, 0);
        e2->setBuffer(b, 0, 1);
        e2->dispatchThreadgroups({1, 1, 1}, {1, 1, 1});
        e2->endEncoding();
        // Commit order decides which pass runs first, not the queue or the order of encoding, so
        // these two lines must not be swapped: c2 would then read `a` before it is written.
        c1->commit();
        c2->commit();
        // Committed but not finished: the pass is held at the gate, so c2 is known to be pending
        // behind it.
        EXPECT_NE(c1->status(), CommandBufferStatus::notEnqueued);
        EXPECT_NE(c1->status(), CommandBufferStatus::completed);
        held.release();
        c2->waitUntilCompleted();
        EXPECT_EQ(c1->status(), CommandBufferStatus::completed);
        // The gated pass writes 1 and the second adds 1. A second pass that ran too early would
        // leave 1 here.
        EXPECT_EQ(*static_cast<float*>(b->contents()), 2);
    }
}

TEST(CommandBuffer, WaitingAndHandlers) {
    DeviceRef device = Device::systemDefault();
    auto queue = device->newCommandQueue();
    // Never committed: waiting returns at once.
    queue->commandBuffer()->waitUntilCompleted();

    HeldGate held;
    BufferRef a = device->newBufferWithLength(4);
    auto commands = queue->commandBuffer();
    auto encoder = commands->computeCommandEncoder();
    EXPECT_EQ(commands->computeCommandEncoder(), nullptr);  // one encoder at a time
    encoder->setComputePipelineState(pipeline("test_gated"));
    encoder->setBuffer(a, 0, 0);
    encoder->dispatchThreadgroups({1, 1, 1}, {1, 1, 1});
    encoder->endEncoding();
    // Atomic because the handler may run on another thread than the test's.
    std::atomic<bool> handled{false};
    // Records whether the kernel's write was already visible, so `handled` becomes true only if
    // the handler ran after the pass. It captures locals by reference, so the test must not return
    // before it has run.
    commands->addCompletedHandler([&](CommandBuffer&) { handled = *static_cast<float*>(a->contents()) == 1; });
    commands->commit();
    commands->commit();  // a second commit does nothing
    // Once committed, a command buffer gives out no further encoder, although the earlier one has
    // ended.
    EXPECT_EQ(commands->computeCommandEncoder(), nullptr);
    EXPECT_NE(commands->status(), CommandBufferStatus::completed);
    EXPECT_FALSE(handled);
    held.release();
    commands->waitUntilCompleted();
    EXPECT_EQ(commands->status(), CommandBufferStatus::completed);
    // Checked straight after the wait, so waitUntilCompleted must not return before the handlers
    // have run.
    EXPECT_TRUE(handled);
    device->waitUntilIdle();
}

TEST(BlitEncoder, CopiesTextures) {
    DeviceRef device = Device::systemDefault();
    auto d = TextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 4, 4, false);
    TextureRef source = device->newTextureWithDescriptor(d);
    TextureRef destination = device->newTextureWithDescriptor(d);
    std::vector<std::uint8_t> pixels(64);
    // Bytes 0 to 63 are all different, so a shifted row or a swapped channel in the copy would
    // show up.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i);
    // 4 texels of 4 bytes make the row stride of 16.
    source->replaceRegion(Region::make2D(0, 0, 4, 4), 0, pixels.data(), 16);
    auto commands = device->newCommandQueue()->commandBuffer();
    auto blit = commands->blitCommandEncoder();
    blit->copyFromTexture(source, destination);
    blit->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    std::vector<std::uint8_t> out(64);
    destination->getBytes(out.data(), 16, Region::make2D(0, 0, 4, 4), 0);
    EXPECT_EQ(out, pixels);
}
