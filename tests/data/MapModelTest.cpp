// The map model: sizes, lazily made members (once, also under concurrent first
// requests), the buffer's hold on the values, the fatal path without a device,
// ids, and a reused GpuMap's data after a new write.
#include "data/CpuMap.h"
#include "data/GpuMap.h"
#include "data/HpxMap.h"
#include "data/MapData.h"
#include "gpu/Device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <latch>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace orbelle::data {
namespace {

// Builds small maps with values that can be worked out by hand and checks what their accessors
// return, comparing shared pointers to tell a kept object from a newly made one. Many cases start
// from rampMap, whose pixel i holds i * 0.5. The GpuMap cases that write follow one order: record
// the pass, hand it to beginWrite, commit it, and only then read results. Some cases change
// settings of gpu::Device that outlive a test, so they put them back before they end; the death
// tests change them only in a child process.
std::shared_ptr<CpuMap> rampMap(std::int64_t nside) {
    const std::int64_t npix = 12 * nside * nside;
    FloatBlock block(new float[static_cast<std::size_t>(npix)]);
    for (std::int64_t i = 0; i < npix; ++i)
        block[i] = static_cast<float>(i) * 0.5f;
    // The stored maximum is the last value of the ramp: nside 1 has 12 pixels, so (12 - 1) * 0.5 =
    // 5.5.
    return std::make_shared<CpuMap>(nside, std::move(block), 0.0, static_cast<double>(npix - 1) * 0.5);
}

TEST(CpuMap, SizesAndStoredFields) {
    const auto map = rampMap(1);
    EXPECT_EQ(map->nside(), 1);
    EXPECT_EQ(map->npix(), 12);
    // size() counts bytes and npix() pixels: 12 floats of 4 bytes make 48.
    EXPECT_EQ(map->size(), 48);
    EXPECT_EQ(map->min(), 0.0);
    EXPECT_EQ(map->max(), 5.5);
    // Samples and sorted index stay null until index() or ranked() has sorted the map; the
    // accessors do not start a sort themselves.
    EXPECT_EQ(map->cdf(), nullptr);
    EXPECT_EQ(map->idx(), nullptr);
    // nside 8192: the largest map the reader accepts; sizes stay exact in 64 bits.
    CpuMap large(8192, FloatBlock{}, 0, 0);
    EXPECT_EQ(large.npix(), 805306368);
    // 805306368 pixels of 4 bytes pass 2^31 - 1 = 2147483647, so this product must not go through
    // a signed 32-bit integer.
    EXPECT_EQ(large.size(), 3221225472);
}

TEST(CpuMap, LazyMembersAreMadeOnceAndKept) {
    const auto map = rampMap(2);
    const DataRef data = map->data();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(map->data(), data);  // the same list, not a second copy
    ASSERT_EQ(data->size(), 48u);
    EXPECT_EQ(std::memcmp(data->data(), map->ptr(), 48 * sizeof(float)), 0);
    // Equal bytes at another address show that data() hands out a copy, while buffer() below
    // shares the map's own block.
    EXPECT_NE(data->data(), map->ptr());

    const gpu::BufferRef buffer = map->buffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(map->buffer(), buffer);
    EXPECT_EQ(buffer->length(), 192u);
    EXPECT_EQ(buffer->contents(), map->ptr());  // wraps the values, no copy

    const gpu::TextureRef texture = map->texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(map->texture(), texture);
}

TEST(MapTexture, OneSliceOfNsideByNsidePerBaseFace) {
    for (std::int64_t nside : {1, 4, 64}) {
        SCOPED_TRACE(nside);
        const gpu::TextureRef t = makeMapTexture(nside);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->textureType(), gpu::TextureType::type2DArray);
        EXPECT_EQ(t->pixelFormat(), gpu::PixelFormat::rgba8Unorm);
        // Four bytes per texel over 12 slices: nside 64 gives 4 * 12 * 4096 = 196608 bytes, with
        // no room for mipmaps or padding.
        EXPECT_EQ(t->allocatedSize(), static_cast<std::size_t>(4 * 12 * nside * nside));
        EXPECT_EQ(t->width(), static_cast<std::uint64_t>(nside));
        EXPECT_EQ(t->height(), static_cast<std::uint64_t>(nside));
        EXPECT_EQ(t->arrayLength(), 12u);
        EXPECT_EQ(t->usage(), gpu::textureUsageShaderRead | gpu::textureUsageShaderWrite);
    }
    // Both textures are alive during the comparison, so the second cannot reuse the address of the
    // first and pass for it.
    EXPECT_NE(makeMapTexture(1), makeMapTexture(1));  // a new texture per call
}

TEST(CpuMap, MapTooLargeForTheDeviceGetsNoTextureAndTheProgramGoesOn) {
    // Above the device's 16384-texel side. The values are never read.
    CpuMap map(32768, FloatBlock{}, 0, 0);
    // A null texture is the whole answer here. This differs from having no device at all, where
    // texture() ends the program.
    EXPECT_EQ(map.texture(), nullptr);
}

TEST(MapTexture, ARefusedTextureIsNamedOnStandardErrorOncePerMap) {
    gpu::Device::setMaxAllocation(4 * 12 * 8 * 8 - 1);  // one byte short of an nside-8 texture
    const auto first = rampMap(8);
    const auto second = rampMap(8);
    GpuMap transformed(8, gpu::Device::systemDefault()->newBufferWithLength(4 * 12 * 64));
    testing::internal::CaptureStderr();
    // Each map reports its own first refusal, so the state behind "once" belongs to the map and
    // not to the process.
    EXPECT_EQ(first->texture(), nullptr);
    EXPECT_EQ(first->texture(), nullptr);  // asked every frame: still one line
    EXPECT_EQ(second->texture(), nullptr);
    EXPECT_EQ(transformed.texture(), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    // The limit has to be lifted before the last request of this test, and later tests need it
    // gone as well.
    gpu::Device::setMaxAllocation(std::nullopt);
    const std::string line = "Orbelle: the map of nside 8 is not drawn: the device refused its colour texture of 3072 bytes\n";
    // Four requests give three lines: one from each of the three maps, none from the repeated
    // request on the first.
    EXPECT_EQ(err, line + line + line);
    EXPECT_NE(first->texture(), nullptr);  // a later request asks the device again
}

TEST(CpuMap, BufferKeepsTheValuesAliveAfterTheMapIsGone) {
    // nside 128 is 768 KiB of values: a block that size goes back to the system when
    // freed, so reading it afterwards would fault.
    auto map = rampMap(128);
    const gpu::BufferRef buffer = map->buffer();
    const DataRef data = map->data();
    // This drops the test's only reference to the map, so the block under contents() now lives
    // only through the buffer. The copy in data was taken beforehand to have something to compare
    // with.
    map.reset();
    ASSERT_NE(buffer, nullptr);
    const auto* values = static_cast<const float*>(buffer->contents());
    EXPECT_EQ(std::memcmp(values, data->data(), data->size() * sizeof(float)), 0);
}

TEST(CpuMap, ConcurrentFirstRequestsShareOneMember) {
    // Only the first request on a map can race, so each round needs a new map; repeating raises
    // the chance of hitting an overlap.
    for (int round = 0; round < 20; ++round) {
        const auto map = rampMap(8);
        constexpr int kThreads = 8;
        std::latch start(kThreads);
        // The result vectors get their full size before any thread starts. Each thread writes only
        // slot t, so no lock is needed and nothing reallocates under a running thread.
        std::vector<DataRef> data(kThreads);
        std::vector<gpu::BufferRef> buffers(kThreads);
        std::vector<gpu::TextureRef> textures(kThreads);
        std::vector<std::thread> threads;
        // The index t is captured by value because the loop goes on changing it; everything else
        // is captured by reference and outlives the threads, which are joined within the round.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Holds each thread until all eight have arrived, so that the first requests fall
                // close together instead of following thread creation.
                start.arrive_and_wait();
                // Different threads ask in different orders.
                if (t % 2) {
                    textures[t] = map->texture();
                    buffers[t] = map->buffer();
                    data[t] = map->data();
                } else {
                    data[t] = map->data();
                    buffers[t] = map->buffer();
                    textures[t] = map->texture();
                }
            });
        // The slots may be read only after the joins, which order the threads' writes before the
        // comparisons below.
        for (auto& th : threads)
            th.join();
        for (int t = 1; t < kThreads; ++t) {
            ASSERT_EQ(data[t], data[0]);
            ASSERT_EQ(buffers[t], buffers[0]);
            ASSERT_EQ(textures[t], textures[0]);
        }
        ASSERT_EQ(data[0]->size(), 768u);
        // nside 8 has 768 pixels, so the last one holds 767 * 0.5 = 383.5.
        ASSERT_EQ((*data[0])[767], 383.5f);
    }
}

TEST(CpuMap, SamplesArePublishedWhole) {
    // A reader racing index() sees no samples or all of them.
    const auto map = rampMap(32);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            // The reference is fetched once and then tested and used. Calling cdf() again could
            // return a different state while index() runs.
            const SamplesRef cdf = map->cdf();
            if (cdf) {
                // nside 32 has 12288 pixels and a step of 12288 / 4096 = 3. That gives 4096
                // positions, 0 to 12285, plus the last position 12287. A failed assertion only
                // leaves this lambda, so the join below still returns.
                ASSERT_EQ(cdf->size(), 4097u);
            }
        }
    });
    map->index();
    // The flag must be set before the join, because the reader loops until it sees it.
    done.store(true);
    reader.join();
    ASSERT_NE(map->cdf(), nullptr);
    EXPECT_EQ(map->cdf()->size(), 4097u);
}

TEST(Uuid, VersionFourAndDistinct) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const Uuid u = Uuid::make();
    EXPECT_TRUE(std::regex_match(u.string(), form)) << u.string();

    // Ids made at once on several threads never collide.
    std::vector<std::vector<Uuid>> made(4);
    std::vector<std::thread> threads;
    // One list per thread keeps push_back free of locking; only Uuid::make() runs concurrently on
    // anything shared.
    for (auto& list : made)
        threads.emplace_back([&list] {
            for (int i = 0; i < 2000; ++i)
                list.push_back(Uuid::make());
        });
    for (auto& t : threads)
        t.join();
    // A set keeps equal ids once, so the 4 * 2000 = 8000 entries are reached only if all ids
    // differ.
    std::set<Uuid> all;
    for (const auto& list : made)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 8000u);
}

TEST(CpuMap, MapsFromTheSameValuesHaveDifferentIds) {
    const auto a = rampMap(1);
    const auto b = rampMap(1);
    // Same nside and same values, yet different ids: an id marks the object and is not derived
    // from its contents. It must also stay the same between calls.
    EXPECT_NE(a->id(), b->id());
    EXPECT_EQ(a->id(), a->id());
    MapData entry{a->id(), "map.fits", "SIMPLE  =                    T", "TEMPERATURE", "K", 0, a};
    EXPECT_EQ(entry.id, entry.map->id());
}

TEST(MapModel, WithoutADeviceEverythingButBufferAndTextureWorks) {
    const auto map = rampMap(1);
    // The switch outlives this test, so it is turned back at the end. The checks in between use
    // EXPECT, which lets a failed one still reach that line.
    gpu::Device::setSystemDefaultDisabled(true);
    EXPECT_EQ(makeMapTexture(1), nullptr);
    const auto other = rampMap(1);
    EXPECT_EQ(other->data()->size(), 12u);
    EXPECT_EQ(other->max(), 5.5);
    other->index();
    // Twelve pixels give a step of 1 and so 12 positions; the last position is then added once
    // more, which makes 13.
    EXPECT_EQ(other->cdf()->size(), 13u);
    EXPECT_NE(other->ranked(), nullptr);
    gpu::Device::setSystemDefaultDisabled(false);
}

TEST(MapModelDeathTest, BufferOrTextureWithoutADeviceIsFatal) {
    // In this style the child process runs the test again from its start up to the death
    // statement, instead of continuing a fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Matched as a regular expression against the child's standard error, so it has to follow the
    // program's spelling letter for letter.
    const char* message = "Metal Framework could not be initalized";
    const auto map = rampMap(1);
    // The device is disabled inside the statement, hence only in the child. The parent keeps its
    // device, which is why nothing is turned back here.
    EXPECT_DEATH(
        {
            gpu::Device::setSystemDefaultDisabled(true);
            map->buffer();
        },
        message);
    EXPECT_DEATH(
        {
            gpu::Device::setSystemDefaultDisabled(true);
            map->texture();
        },
        message);
    // The storage is allocated while the device still works, so the death below comes from
    // texture() and not from making the buffer.
    const gpu::BufferRef storage = gpu::Device::systemDefault()->newBufferWithLength(48);
    GpuMap gpuMap(1, storage);
    EXPECT_DEATH(
        {
            gpu::Device::setSystemDefaultDisabled(true);
            gpuMap.texture();
        },
        message);
    HpxMap hpx(1, std::vector<float>(12, 1.0f), 1, 1);
    EXPECT_DEATH(
        {
            gpu::Device::setSystemDefaultDisabled(true);
            hpx.buffer();
        },
        message);
}

TEST(GpuMap, StartsWithZeroRangeAndNoSamples) {
    const auto device = gpu::Device::systemDefault();
    GpuMap map(2, device->newBufferWithLength(192));
    EXPECT_EQ(map.nside(), 2);
    EXPECT_EQ(map.min(), 0.0);
    EXPECT_EQ(map.max(), 0.0);
    EXPECT_EQ(map.cdf(), nullptr);
    map.setRange(-1.5, 2.5);
    map.setCdf(std::make_shared<const Samples>(Samples{1, 2}));
    EXPECT_EQ(map.min(), -1.5);
    EXPECT_EQ(map.max(), 2.5);
    EXPECT_EQ(*map.cdf(), (Samples{1, 2}));
}

// A pass that fills the buffer with `value`, slowly, so that a data() request
// made right after the commit has to wait for it.
gpu::CommandBufferRef fillPass(const gpu::CommandQueueRef& queue, const gpu::BufferRef& buffer, float value,
                               GpuMap& map) {
    gpu::CommandBufferRef pass = queue->commandBuffer();
    // The closure holds its own reference to the buffer, which keeps the memory valid until the
    // pass has run.
    pass->record([buffer, value] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        auto* p = static_cast<float*>(buffer->contents());
        for (std::size_t i = 0; i < buffer->length() / sizeof(float); ++i)
            p[i] = value;
    });
    // The map learns of the pass before it is committed, so there is no moment when the buffer is
    // being written and a reader would not know to wait.
    map.beginWrite(pass);
    pass->commit();
    return pass;
}

TEST(GpuMap, ReusedOutputReturnsTheNewValues) {
    const auto device = gpu::Device::systemDefault();
    const gpu::BufferRef buffer = device->newBufferWithLength(48);
    const auto queue = device->newCommandQueue();
    GpuMap map(1, buffer);
    const Uuid id = map.id();

    fillPass(queue, buffer, 1.0f, map);
    // The pass sleeps before it writes, so twelve ones can come back only if data() waited for it.
    const DataRef first = map.data();
    EXPECT_EQ(*first, std::vector<float>(12, 1.0f));
    EXPECT_EQ(map.data(), first);
    const gpu::TextureRef texture = map.texture();

    // A second write to the same buffer must make the map drop its kept list; otherwise data()
    // would return the ones again.
    fillPass(queue, buffer, 2.0f, map);
    const DataRef second = map.data();
    EXPECT_EQ(*second, std::vector<float>(12, 2.0f));
    EXPECT_EQ(*first, std::vector<float>(12, 1.0f));  // an earlier copy held elsewhere stays as it was
    EXPECT_EQ(map.id(), id);
    // A new write replaces only the values: id and texture object carry on, so holders of either
    // need not fetch them again.
    EXPECT_EQ(map.texture(), texture);
}

TEST(MapModel, OneValueIsReadWhereItLiesAfterThePassThatWroteIt) {
    const auto device = gpu::Device::systemDefault();
    const auto cpu = rampMap(2);
    HpxMap hpx(1, std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, 11);
    const gpu::BufferRef buffer = device->newBufferWithLength(48);
    GpuMap gpu(1, buffer);
    fillPass(device->newCommandQueue(), buffer, 7.0f, gpu);  // still running: value() waits for it

    // Pointers to the base class let one table drive all three map classes; nullopt marks a pixel
    // outside 0 to npix - 1.
    struct Case {
        const Map* map;
        std::int64_t pixel;
        std::optional<float> value;
    };
    const Case cases[] = {
        {cpu.get(), 0, 0.0f},  {cpu.get(), 47, 23.5f},   {cpu.get(), 48, std::nullopt}, {cpu.get(), -1, std::nullopt},
        {&hpx, 11, 11.0f},     {&hpx, 12, std::nullopt}, {&gpu, 5, 7.0f},               {&gpu, 12, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.map->value(c.pixel), c.value) << c.pixel;
}

// Copies constant buffer 0 into device buffer 1, one 32-bit value per thread.
void copyConstant(const gpu::ThreadgroupContext& c) {
    const auto* in = static_cast<const float*>(c.arguments->constantBuffer(0));
    auto* out = static_cast<float*>(c.arguments->deviceBuffer(1));
    const std::uint64_t n = c.arguments->bufferLength(1) / sizeof(float);
    for (std::uint64_t x = 0; x < c.threadsPerThreadgroup.width; ++x) {
        // The function runs once per threadgroup, so the position in the whole grid is rebuilt
        // here: group 2, thread 5 of 1024 gives 2 * 1024 + 5 = 2053.
        const std::uint64_t i = c.threadgroupPosition.width * c.threadsPerThreadgroup.width + x;
        // The grid is rounded up to whole groups, so threads past the end must do nothing: with 12
        // values, 1012 of the 1024 threads skip the copy.
        if (i < n)
            out[i] = in[i];
    }
}
// Registration happens while globals are initialised, before a test looks the function up by name.
const bool copyRegistered = gpu::registerKernel("test_copy_constant", copyConstant);

// A transform's output, however small, is read by a later pass as the transform left
// it: here the writing pass is held at a gate until the reading pass has been encoded
// and committed, so a copy of the buffer taken at encoding would hold zeros.
TEST(GpuMap, APassReadsTheOutputOfAnEarlierPassStillPending) {
    ASSERT_TRUE(copyRegistered);
    const auto device = gpu::Device::systemDefault();
    const auto queue = device->newCommandQueue();
    const auto copy = device->newComputePipelineStateWithFunction(
        device->newDefaultLibrary()->newFunctionWithName("test_copy_constant"));
    // nside 1 and 8 fit a parameter buffer (48 and 3072 bytes); nside 16 does not.
    for (const std::int64_t nside : {1, 8, 16}) {
        const std::size_t count = static_cast<std::size_t>(12 * nside * nside);
        GpuMap map(nside, device->newBufferWithLength(count * sizeof(float)));
        const gpu::BufferRef out = device->newBufferWithLength(count * sizeof(float));

        std::promise<void> gate;
        gpu::CommandBufferRef writer = queue->commandBuffer();
        // share() turns the move-only future into one that can be copied, so the closure can be
        // copied too.
        writer->record([buffer = map.buffer(), opened = gate.get_future().share()] {
            opened.wait();
            auto* p = static_cast<float*>(buffer->contents());
            for (std::size_t i = 0; i < buffer->length() / sizeof(float); ++i)
                p[i] = static_cast<float>(i) + 1;
        });
        map.beginWrite(writer);
        writer->commit();

        // The reader comes from a second queue, so the order within one queue cannot be what puts
        // it behind the writer.
        gpu::CommandBufferRef reader = device->newCommandQueue()->commandBuffer();
        auto encoder = reader->computeCommandEncoder();
        encoder->setComputePipelineState(copy);
        encoder->setBuffer(map.buffer(), 0, 0);
        encoder->setBuffer(out, 0, 1);
        // Rounds up to whole groups of 1024: 12 and 768 values take one group, 3072 values take
        // (3072 + 1023) / 1024 = 3.
        encoder->dispatchThreadgroups({(count + 1023) / 1024, 1, 1}, {1024, 1, 1});
        encoder->endEncoding();
        reader->commit();
        // Opened only after the reader is committed, and before the wait below, which would
        // otherwise never end because the writer is still blocked.
        gate.set_value();
        reader->waitUntilCompleted();

        const auto* values = static_cast<const float*>(out->contents());
        // The writer stores i + 1, so even pixel 0 differs from the zeros an early copy would
        // show.
        EXPECT_EQ(values[0], 1.0f) << "nside " << nside;
        EXPECT_EQ(values[count - 1], static_cast<float>(count)) << "nside " << nside;
    }
}

TEST(HpxMap, StoredValuesAndLazyGpuObjects) {
    HpxMap map(1, std::vector<float>(12, 3.0f), 3, 3);
    EXPECT_EQ(map.npix(), 12);
    EXPECT_EQ(*map.data(), std::vector<float>(12, 3.0f));
    EXPECT_EQ(map.cdf(), nullptr);
    const gpu::BufferRef buffer = map.buffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(map.buffer(), buffer);
    EXPECT_EQ(buffer->length(), 48u);
    EXPECT_EQ(static_cast<const float*>(buffer->contents())[11], 3.0f);
    EXPECT_EQ(map.texture(), map.texture());
}

}  // namespace
}  // namespace orbelle::data
