// Small helpers for the render tests: buffers and textures on the device, one pass
// run to completion, texels read back.
#pragma once

#include "gpu/Device.h"
#include "render/MetalKernel.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace orbelle::test {

using Rgba = std::array<float, 4>;

inline gpu::BufferRef bufferOf(const void* bytes, std::size_t length) {
    return gpu::Device::systemDefault()->newBufferWithBytes(bytes, length);
}

inline gpu::BufferRef floatBuffer(const std::vector<float>& values) {
    return bufferOf(values.data(), values.size() * sizeof(float));
}

inline gpu::TextureRef newTexture(gpu::TextureType type, std::uint64_t width, std::uint64_t height,
                                  std::uint64_t slices = 1,
                                  gpu::PixelFormat format = gpu::PixelFormat::rgba32Float) {
    gpu::TextureDescriptor d;
    d.textureType = type;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.arrayLength = slices;
    d.usage = gpu::textureUsageShaderRead | gpu::textureUsageShaderWrite;
    return gpu::Device::systemDefault()->newTextureWithDescriptor(d);
}

// A 1-D RGBA32Float table texture.
inline gpu::TextureRef tableTexture(const std::vector<Rgba>& entries) {
    auto t = newTexture(gpu::TextureType::type1D, entries.size(), 1);
    t->replaceRegion(gpu::Region::make1D(0, entries.size()), 0, entries.data(), sizeof(Rgba) * entries.size());
    return t;
}

// Fills every texel of every slice with one colour.
inline void fillTexture(const gpu::TextureRef& t, Rgba c) {
    for (std::uint64_t s = 0; s < t->arrayLength(); ++s)
        for (std::uint64_t y = 0; y < t->height(); ++y)
            for (std::uint64_t x = 0; x < t->width(); ++x)
                std::memcpy(t->texelPointer(x, y, s), c.data(), sizeof c);
}

// A texel as four floats; RGBA8Unorm channels decoded as byte / 255.
inline Rgba texel(const gpu::TextureRef& t, std::uint64_t x, std::uint64_t y, std::uint64_t slice = 0) {
    Rgba c;
    if (t->pixelFormat() == gpu::PixelFormat::rgba8Unorm) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(t->texelPointer(x, y, slice));
        for (int k = 0; k < 4; ++k)
            c[k] = b[k] / 255.0f;
        return c;
    }
    std::memcpy(c.data(), t->texelPointer(x, y, slice), sizeof c);
    return c;
}

inline void runPass(const render::MetalKernel& kernel, const std::vector<gpu::BufferRef>& buffers,
                    const std::vector<gpu::TextureRef>& textures, std::optional<gpu::Size> size = std::nullopt) {
    auto queue = gpu::Device::systemDefault()->newCommandQueue();
    auto commandBuffer = queue->commandBuffer();
    kernel.encode(commandBuffer, buffers, textures, size);
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
}

inline std::vector<float> floatsOf(const gpu::BufferRef& b) {
    std::vector<float> v(b->length() / sizeof(float));
    std::memcpy(v.data(), b->contents(), v.size() * sizeof(float));
    return v;
}

// NESTED pixel within its face of texel (x, y): x in the even bits, y in the odd ones.
inline std::uint64_t interleave(std::uint64_t x, std::uint64_t y) {
    std::uint64_t p = 0;
    for (int bit = 0; bit < 32; ++bit)
        p |= ((x >> bit) & 1u) << (2 * bit) | ((y >> bit) & 1u) << (2 * bit + 1);
    return p;
}

}  // namespace orbelle::test
