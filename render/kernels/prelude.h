// The kernel prelude: the only header a kernel source includes besides the
// shared formulas. It defines the restricted subset the kernels are written in
// (small vector types, maths wrappers, texel access, address-space qualifiers)
// so that the same per-thread bodies can be built for the CPU device here and
// as OpenCL C elsewhere.
#pragma once

#include "gpu/Library.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace orbelle::kernels {

typedef std::uint32_t uint;

struct float2 { float x, y; };
struct float3 { float x, y, z; };
struct alignas(16) float4 { float x, y, z, w; };
struct uint2 { uint x, y; };
struct uint3 { uint x, y, z; };

// A three-component vector as the kernels receive it in a buffer: padded to 16 bytes.
struct alignas(16) packed_float3x { float x, y, z, pad; };

inline float2 make_float2(float x, float y) { return {x, y}; }
inline float3 make_float3(float x, float y, float z) { return {x, y, z}; }
inline float4 make_float4(float x, float y, float z, float w) { return {x, y, z, w}; }

inline float2 operator+(float2 a, float2 b) { return {a.x + b.x, a.y + b.y}; }
inline float2 operator-(float2 a, float2 b) { return {a.x - b.x, a.y - b.y}; }
inline float2 operator*(float2 a, float s) { return {a.x * s, a.y * s}; }
inline float3 operator+(float3 a, float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline float3 operator-(float3 a, float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float3 operator*(float3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float3 operator*(float s, float3 a) { return {a.x * s, a.y * s, a.z * s}; }
inline float4 operator+(float4 a, float4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline float4 operator*(float4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float dot(float3 a, float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Maths goes through these wrappers (float precision, as on a GPU).
inline float k_sqrt(float x) { return std::sqrt(x); }
inline float k_sin(float x) { return std::sin(x); }
inline float k_cos(float x) { return std::cos(x); }
inline float k_tan(float x) { return std::tan(x); }
inline float k_asin(float x) { return std::asin(x); }
inline float k_acos(float x) { return std::acos(x); }
inline float k_atan(float x) { return std::atan(x); }
inline float k_atan2(float y, float x) { return std::atan2(y, x); }
inline float k_log(float x) { return std::log(x); }
inline float k_exp(float x) { return std::exp(x); }
inline float k_asinh(float x) { return std::asinh(x); }
inline float k_tanh(float x) { return std::tanh(x); }
inline float k_fabs(float x) { return std::fabs(x); }
inline float k_floor(float x) { return std::floor(x); }
// fmin/fmax without a library call (GCC does not inline them): same results, NaN
// operands included (the other operand wins).
inline float k_fmin(float a, float b) { return (a < b || b != b) ? a : b; }
inline float k_fmax(float a, float b) { return (a > b || b != b) ? a : b; }
inline float k_clamp(float x, float lo, float hi) { return std::fmin(std::fmax(x, lo), hi); }
inline bool k_isnan(float x) { return std::isnan(x); }
inline bool k_isfinite(float x) { return std::isfinite(x); }

// Texel access. RGBA8Unorm targets store round(clamp(c, 0, 1) * 255).
inline float4 read_texel(const gpu::Texture* t, uint x, uint y, uint slice) {
    const std::byte* p = t->texelPointer(x, y, slice);
    if (t->pixelFormat() == gpu::PixelFormat::rgba32Float) {
        float4 c;
        std::memcpy(&c, p, sizeof c);
        return c;
    }
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    return {b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f};
}

inline void write_texel(gpu::Texture* t, float4 c, uint x, uint y, uint slice) {
    std::byte* p = t->texelPointer(x, y, slice);
    if (t->pixelFormat() == gpu::PixelFormat::rgba32Float) {
        std::memcpy(p, &c, sizeof c);
        return;
    }
    auto* b = reinterpret_cast<std::uint8_t*>(p);
    b[0] = static_cast<std::uint8_t>(k_clamp(c.x, 0, 1) * 255.0f + 0.5f);
    b[1] = static_cast<std::uint8_t>(k_clamp(c.y, 0, 1) * 255.0f + 0.5f);
    b[2] = static_cast<std::uint8_t>(k_clamp(c.z, 0, 1) * 255.0f + 0.5f);
    b[3] = static_cast<std::uint8_t>(k_clamp(c.w, 0, 1) * 255.0f + 0.5f);
}

// The CPU shell around a per-thread body. A kernel source writes
//
//   ORBELLE_KERNEL(colorize) {
//       // `gid` is this thread's position in the grid (uint3); `args` gives the bindings:
//       //   DEVICE(float, 1) - a live device buffer;  CONSTANT(Params, 2) - captured parameters
//       //   TEXTURE(0)       - a texture
//   }
//
// and the shell loops the body over every thread of one threadgroup, rows innermost
// so the compiler can vectorise along x. The kernel registers itself under its name.
#define ORBELLE_KERNEL(NAME)                                                                      \
    static inline void NAME##_thread(const ::orbelle::gpu::PassArguments& args,                   \
                                     ::orbelle::kernels::uint3 gid);                              \
    static void NAME##_group(const ::orbelle::gpu::ThreadgroupContext& ctx) {                     \
        const auto& tg = ctx.threadgroupPosition;                                                 \
        const auto& tp = ctx.threadsPerThreadgroup;                                               \
        for (::orbelle::kernels::uint z = 0; z < tp.depth; ++z)                                   \
            for (::orbelle::kernels::uint y = 0; y < tp.height; ++y)                              \
                for (::orbelle::kernels::uint x = 0; x < tp.width; ++x)                           \
                    NAME##_thread(*ctx.arguments,                                                 \
                                  {static_cast<::orbelle::kernels::uint>(tg.width * tp.width + x), \
                                   static_cast<::orbelle::kernels::uint>(tg.height * tp.height + y), \
                                   static_cast<::orbelle::kernels::uint>(tg.depth * tp.depth + z)}); \
    }                                                                                             \
    [[maybe_unused]] static const bool NAME##_registered =                                        \
        ::orbelle::gpu::registerKernel(#NAME, &NAME##_group);                                     \
    static inline void NAME##_thread([[maybe_unused]] const ::orbelle::gpu::PassArguments& args,  \
                                     [[maybe_unused]] ::orbelle::kernels::uint3 gid)

#define DEVICE(TYPE, INDEX) (static_cast<TYPE*>(args.deviceBuffer(INDEX)))
#define CONSTANT(TYPE, INDEX) (static_cast<const TYPE*>(args.constantBuffer(INDEX)))
#define BUFFER_LENGTH(INDEX) (args.bufferLength(INDEX))
#define TEXTURE(INDEX) (args.texture(INDEX))

}  // namespace orbelle::kernels
