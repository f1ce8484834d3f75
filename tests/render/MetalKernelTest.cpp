// The kernel wrapper: pipeline construction, the grid rule, the three dispatch
// shapes and positional binding, observed through small probe kernels.
#include "render/MetalKernel.h"

#include "render/kernels/prelude.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace orbelle;
using orbelle::kernels::uint;

namespace {

// The probe kernel reports through these globals, and since its threads may run at the same time
// they have to be atomic. They hold the totals of one pass only if resetProbe() ran before it.
std::atomic<std::uint64_t> probeThreads{0};
std::atomic<uint> probeMaxX{0}, probeMaxY{0}, probeMaxZ{0};

// Raises a to at least v without a lock. A failed exchange reloads old, so the loop either tries
// again or stops because another thread has already stored something as large. Spurious failures
// of the weak form are covered by the same loop.
void raise(std::atomic<uint>& a, uint v) {
    uint old = a.load(std::memory_order_relaxed);
    while (old < v && !a.compare_exchange_weak(old, v, std::memory_order_relaxed)) {
    }
}

// Must not run while a probe pass is pending, or the counts of that pass would be split.
void resetProbe() {
    probeThreads = 0;
    probeMaxX = probeMaxY = probeMaxZ = 0;
}

}  // namespace

// Counts every thread that runs and the largest position in each dimension.
ORBELLE_KERNEL(test_probe) {
    // Relaxed order is enough, since the totals are read only after the pass has completed.
    probeThreads.fetch_add(1, std::memory_order_relaxed);
    raise(probeMaxX, gid.x);
    raise(probeMaxY, gid.y);
    raise(probeMaxZ, gid.z);
}

// Thread (0, 0, 0) writes what is bound where: buffer lengths 0-3, then texture widths 0-2.
ORBELLE_KERNEL(test_bindings) {
    // A dispatch runs whole threadgroups, so many threads get here even for a tiny grid. Letting a
    // single one continue avoids concurrent writes to the same slots.
    if (gid.x != 0 || gid.y != 0 || gid.z != 0)
        return;
    // Buffer 0 is both the output and one of the measured bindings. It needs room for seven
    // floats: four buffer lengths followed by three texture widths.
    float* out = DEVICE(float, 0);
    for (uint i = 0; i < 4; ++i)
        out[i] = static_cast<float>(BUFFER_LENGTH(i));
    // An unbound texture slot tests false and is reported as 0, so it can be told from a bound
    // one.
    for (uint i = 0; i < 3; ++i)
        out[4 + i] = TEXTURE(i) ? static_cast<float>(TEXTURE(i)->width()) : 0.0f;
}

namespace {

gpu::TextureRef makeTexture(gpu::TextureType type, std::uint64_t w, std::uint64_t h, std::uint64_t slices = 1) {
    gpu::TextureDescriptor d;
    d.textureType = type;
    d.pixelFormat = gpu::PixelFormat::rgba32Float;
    d.width = w;
    d.height = h;
    d.arrayLength = slices;
    d.usage = gpu::textureUsageShaderRead | gpu::textureUsageShaderWrite;
    return gpu::Device::systemDefault()->newTextureWithDescriptor(d);
}

gpu::BufferRef makeBuffer(std::size_t length) { return gpu::Device::systemDefault()->newBufferWithLength(length); }

// The maxima are positions, not counts, and they are also 0 when nothing ran; only the thread
// count separates an empty pass from a single thread at the origin.
struct ProbeRun {
    std::uint64_t threads;
    uint maxX, maxY, maxZ;
};

ProbeRun runProbe(const std::vector<gpu::BufferRef>& buffers, const std::vector<gpu::TextureRef>& textures,
             std::optional<gpu::Size> size) {
    // The pipeline is built on the first call and reused by later ones. The reset before encoding
    // and the wait before reading keep the totals to this one pass.
    static const render::MetalKernel probe("test_probe");
    resetProbe();
    auto queue = gpu::Device::systemDefault()->newCommandQueue();
    auto commandBuffer = queue->commandBuffer();
    probe.encode(commandBuffer, buffers, textures, size);
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    return {probeThreads.load(), probeMaxX.load(), probeMaxY.load(), probeMaxZ.load()};
}

}  // namespace

TEST(MetalKernel, ThreadgroupShapesFollowThePipeline) {
    const render::MetalKernel kernel("test_probe");
    EXPECT_EQ(kernel.name(), "test_probe");
    ASSERT_TRUE(kernel.state());
    // The device's pipelines report T = 1024, E = 32.
    EXPECT_EQ(kernel.threadsPerGroup1D(), (gpu::Size{1024, 1, 1}));
    EXPECT_EQ(kernel.threadsPerGroup2D(), (gpu::Size{32, 32, 1}));

    const render::MetalKernel copy = kernel;  // copies share the pipeline
    EXPECT_EQ(copy.state(), kernel.state());
    EXPECT_EQ(copy.name(), kernel.name());
}

TEST(MetalKernel, GridRule) {
    const render::MetalKernel kernel("test_probe");
    const auto table = makeTexture(gpu::TextureType::type1D, 256, 1);
    const auto target = makeTexture(gpu::TextureType::type2D, 40, 30);
    const auto values = makeBuffer(4 * 3000);
    // Ten bytes hold two whole floats; the two bytes left over must not add a grid position.
    const auto odd = makeBuffer(10);

    struct Case {
        const char* what;
        std::vector<gpu::BufferRef> buffers;
        std::vector<gpu::TextureRef> textures;
        std::optional<gpu::Size> size;
        std::optional<gpu::Size> grid;
    };
    // An explicit size comes first, then the last texture, then the first buffer. A null last
    // texture gives no grid at all: neither the earlier texture nor the buffer stands in for it.
    const Case cases[] = {
        {"size wins over everything", {values}, {table, target}, gpu::Size{5, 6, 7}, gpu::Size{5, 6, 7}},
        {"last texture, not the first", {values}, {table, target}, std::nullopt, gpu::Size{40, 30, 1}},
        {"first buffer / 4", {values, odd}, {}, std::nullopt, gpu::Size{3000, 1, 1}},
        {"remainder dropped", {odd, values}, {}, std::nullopt, gpu::Size{2, 1, 1}},
        {"nothing to derive it from", {}, {}, std::nullopt, std::nullopt},
        {"missing target texture", {values}, {table, nullptr}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kernel.gridSize(c.buffers, c.textures, c.size), c.grid);
    }
}

TEST(MetalKernel, DispatchCoversTheGridInWholeThreadgroups) {
    const auto table = makeTexture(gpu::TextureType::type1D, 256, 1);
    const auto target = makeTexture(gpu::TextureType::type2D, 40, 30);

    struct Case {
        const char* what;
        std::vector<gpu::BufferRef> buffers;
        std::vector<gpu::TextureRef> textures;
        std::optional<gpu::Size> size;
        ProbeRun expected;
    };
    // Partial groups are rounded up: 1000 / 32 = 31.25 becomes 32 groups or 1024 threads, and 700
    // / 32 = 21.875 becomes 22 groups or 704. The 40 x 30 target likewise takes 2 x 1 groups, and
    // 3000 values take three groups of 1024. Kernels therefore see positions beyond the grid and
    // have to check their bounds. In the 3-D cases every slice gets a full 32 x 32 group.
    const Case cases[] = {
        // 2-D: 32 x 22 groups of 32 x 32 cover 1000 x 700.
        {"2-D target 1000 x 700", {}, {}, gpu::Size{1000, 700, 1}, {1024 * 704, 1023, 703, 0}},
        {"2-D from the last texture", {}, {table, target}, std::nullopt, {2 * 1024, 63, 31, 0}},
        // 3-D even with height 1: groups (1, 1, 12) of 32 x 32.
        {"depth 12, height 1", {}, {}, gpu::Size{5, 1, 12}, {12 * 1024, 31, 31, 11}},
        {"nside 1 map texture grid", {}, {}, gpu::Size{1, 1, 12}, {12 * 1024, 31, 31, 11}},
        // A 1-D texture target takes the 1-D branch.
        {"1-D from a texture", {}, {target, table}, std::nullopt, {1024, 1023, 0, 0}},
        {"1-D over 3000 values", {makeBuffer(4 * 3000)}, {}, std::nullopt, {3 * 1024, 3071, 0, 0}},
        {"10-byte buffer: 2 threads, one group", {makeBuffer(10)}, {}, std::nullopt, {1024, 1023, 0, 0}},
        {"3-byte buffer: empty grid", {makeBuffer(3)}, {}, std::nullopt, {0, 0, 0, 0}},
        {"size with nothing bound still dispatches", {}, {}, gpu::Size{5, 1, 1}, {1024, 1023, 0, 0}},
        {"no size, no arguments: no pass", {}, {}, std::nullopt, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProbeRun r = runProbe(c.buffers, c.textures, c.size);
        EXPECT_EQ(r.threads, c.expected.threads);
        EXPECT_EQ(r.maxX, c.expected.maxX);
        EXPECT_EQ(r.maxY, c.expected.maxY);
        EXPECT_EQ(r.maxZ, c.expected.maxZ);
    }
}

TEST(MetalKernel, BuffersAndTexturesBindByPositionFromZero) {
    const render::MetalKernel kernel("test_bindings");
    // 64 bytes leave room for all seven floats that the kernel writes, and the two buffers differ
    // in length so that swapped slots would show.
    auto out = makeBuffer(64);
    auto second = makeBuffer(8);
    auto t0 = makeTexture(gpu::TextureType::type1D, 5, 1);
    auto t1 = makeTexture(gpu::TextureType::type2D, 7, 3);
    auto queue = gpu::Device::systemDefault()->newCommandQueue();
    auto commandBuffer = queue->commandBuffer();
    kernel.encode(commandBuffer, {out, second}, {t0, t1});
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();

    const float* got = static_cast<const float*>(out->contents());
    // In order: the two buffer lengths, two empty buffer slots, the two texture widths and one
    // empty texture slot.
    const float expected[] = {64, 8, 0, 0, 5, 7, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(got[i], expected[i]) << "slot " << i;
}

TEST(MetalKernel, NoEncoderLeavesThePassOut) {
    const render::MetalKernel kernel("test_probe");
    auto queue = gpu::Device::systemDefault()->newCommandQueue();
    auto commandBuffer = queue->commandBuffer();
    commandBuffer->commit();  // a committed buffer gives no more encoders
    resetProbe();
    // The explicit size rules out an empty grid as the reason why nothing runs.
    kernel.encode(commandBuffer, {}, {}, gpu::Size{64, 1, 1});
    commandBuffer->waitUntilCompleted();
    // Waiting for the whole device gives a wrongly dispatched pass the chance to finish and be
    // counted before the check.
    gpu::Device::systemDefault()->waitUntilIdle();
    EXPECT_EQ(probeThreads.load(), 0u);
}

TEST(MetalKernelDeathTest, FatalMessages) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message has to carry the requested kernel name, because that is what identifies the
    // missing function to whoever reads the log.
    EXPECT_DEATH(render::MetalKernel("no_such_kernel"), "Unable to create pipeline state for kernel function no_such_kernel");
    EXPECT_DEATH(
        {
            gpu::Device::setSystemDefaultDisabled(true);
            render::MetalKernel kernel("test_probe");
        },
        "Metal Framework could not be initalized");
}
