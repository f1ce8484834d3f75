// The kernel prelude: the only header a kernel source includes besides the
// shared formulas. It defines the restricted subset the kernels are written in
// (small vector types, maths wrappers, texel access, address-space qualifiers)
// so that the same per-thread bodies can be built for the CPU device here and
// as OpenCL C elsewhere.
#pragma once

#include "gpu/Library.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Every function a kernel calls is inlined into the kernel's threadgroup loop, where the compiler
// can vectorise it, and into each instruction-set version of that loop (see ORBELLE_KERNEL_CLONES),
// which would otherwise call one generic copy.
#define KERNEL_INLINE inline __attribute__((always_inline))

namespace orbelle::kernels {

typedef std::uint32_t uint;

struct float2 { float x, y; };
struct float3 { float x, y, z; };
struct alignas(16) float4 { float x, y, z, w; };
struct uint2 { uint x, y; };
struct uint3 { uint x, y, z; };

// A three-component vector as the kernels receive it in a buffer: padded to 16 bytes.
struct alignas(16) packed_float3x { float x, y, z, pad; };

KERNEL_INLINE float2 make_float2(float x, float y) { return {x, y}; }
KERNEL_INLINE float3 make_float3(float x, float y, float z) { return {x, y, z}; }
KERNEL_INLINE float4 make_float4(float x, float y, float z, float w) { return {x, y, z, w}; }

KERNEL_INLINE float2 operator+(float2 a, float2 b) { return {a.x + b.x, a.y + b.y}; }
KERNEL_INLINE float2 operator-(float2 a, float2 b) { return {a.x - b.x, a.y - b.y}; }
KERNEL_INLINE float2 operator*(float2 a, float s) { return {a.x * s, a.y * s}; }
KERNEL_INLINE float3 operator+(float3 a, float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
KERNEL_INLINE float3 operator-(float3 a, float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
KERNEL_INLINE float3 operator*(float3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
KERNEL_INLINE float3 operator*(float s, float3 a) { return {a.x * s, a.y * s, a.z * s}; }
KERNEL_INLINE float4 operator+(float4 a, float4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
KERNEL_INLINE float4 operator*(float4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
KERNEL_INLINE float dot(float3 a, float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Maths goes through these wrappers (float precision, as on a GPU).
KERNEL_INLINE float k_sqrt(float x) { return std::sqrt(x); }
KERNEL_INLINE float k_sin(float x) { return std::sin(x); }
KERNEL_INLINE float k_cos(float x) { return std::cos(x); }
KERNEL_INLINE float k_tan(float x) { return std::tan(x); }
KERNEL_INLINE float k_asin(float x) { return std::asin(x); }
KERNEL_INLINE float k_acos(float x) { return std::acos(x); }
KERNEL_INLINE float k_atan(float x) { return std::atan(x); }
KERNEL_INLINE float k_atan2(float y, float x) { return std::atan2(y, x); }
KERNEL_INLINE float k_log(float x) { return std::log(x); }
KERNEL_INLINE float k_exp(float x) { return std::exp(x); }
KERNEL_INLINE float k_asinh(float x) { return std::asinh(x); }
KERNEL_INLINE float k_tanh(float x) { return std::tanh(x); }
KERNEL_INLINE float k_fabs(float x) { return std::fabs(x); }
KERNEL_INLINE float k_floor(float x) { return std::floor(x); }
// fmin/fmax without a library call (GCC does not inline them): same results, NaN
// operands included (the other operand wins).
KERNEL_INLINE float k_fmin(float a, float b) { return (a < b || b != b) ? a : b; }
KERNEL_INLINE float k_fmax(float a, float b) { return (a > b || b != b) ? a : b; }
// x limited to [lo, hi] (which must not be NaN), NaN taken as lo: k_fmin(k_fmax(x, lo), hi), in the
// form that compiles to the processor's min and max.
KERNEL_INLINE float k_clamp(float x, float lo, float hi) {
    const float a = x > lo ? x : lo;
    return a < hi ? a : hi;
}
KERNEL_INLINE bool k_isnan(float x) { return std::isnan(x); }
KERNEL_INLINE bool k_isfinite(float x) { return std::isfinite(x); }

// Texel access. RGBA8Unorm targets store round(clamp(c, 0, 1) * 255).
//
// A texture_view is a texture's layout read once, for kernels that keep it in their uniforms: a
// loop over texels then keeps it in registers, where through the Texture it would have to reload
// it after every store. A view of a texture a kernel only reads is never written through.
struct texture_view {
    std::byte* base;  // texel (0, 0) of slice 0
    std::size_t rowBytes, imageBytes, texelBytes;
    uint width, height, slices;
    bool floats;  // RGBA32Float, else RGBA8Unorm
};

KERNEL_INLINE texture_view view_texture(const gpu::Texture* t) {
    texture_view v;
    v.base = const_cast<std::byte*>(t->texelPointer(0, 0, 0));
    v.rowBytes = t->bytesPerRow();
    v.imageBytes = t->bytesPerImage();
    v.texelBytes = t->bytesPerTexel();
    v.width = static_cast<uint>(t->width());
    v.height = static_cast<uint>(t->height());
    v.slices = static_cast<uint>(t->arrayLength());
    v.floats = t->pixelFormat() == gpu::PixelFormat::rgba32Float;
    return v;
}

KERNEL_INLINE std::byte* texel_pointer(const texture_view& t, uint x, uint y, uint slice) {
    return t.base + slice * t.imageBytes + y * t.rowBytes + x * t.texelBytes;
}

// Texels can also be named by their number, (slice * height + y) * width + x: rows hold `width`
// texels without padding and slices follow one another. Every texture of the device has fewer
// texels in 12 slices than a uint counts (the projection kernels never read beyond slice 11).
static_assert(12ull * gpu::maxTextureSide * gpu::maxTextureSide < 0xffffffffull, "texel numbers fit a uint");
KERNEL_INLINE uint texel_number(const texture_view& t, uint x, uint y, uint slice) {
    return (slice * t.height + y) * t.width + x;
}

KERNEL_INLINE float4 read_texel_number(const texture_view& t, uint number) {
    const std::byte* p = t.base + static_cast<std::size_t>(number) * t.texelBytes;
    if (t.floats) {
        const float* f = reinterpret_cast<const float*>(p);
        return make_float4(f[0], f[1], f[2], f[3]);
    }
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    return {b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f};
}

KERNEL_INLINE float4 read_texel(const texture_view& t, uint x, uint y, uint slice) {
    const std::byte* p = texel_pointer(t, x, y, slice);
    if (t.floats) {
        const float* f = reinterpret_cast<const float*>(p);
        return make_float4(f[0], f[1], f[2], f[3]);
    }
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    return {b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f};
}

// The texel is stored as floats or as one 32-bit word rather than as bytes: a store of bytes may
// alias anything, and would make the compiler reload whatever it had read before.
KERNEL_INLINE void write_texel(const texture_view& t, float4 c, uint x, uint y, uint slice) {
    std::byte* p = texel_pointer(t, x, y, slice);
    if (t.floats) {
        float* f = reinterpret_cast<float*>(p);
        f[0] = c.x;
        f[1] = c.y;
        f[2] = c.z;
        f[3] = c.w;
        return;
    }
#if defined(__SSE2__)
    // The four channels at once; max and min take their second operand when the first is NaN,
    // which is k_clamp() exactly, and the products and sums round as the scalar ones would.
    __m128 v = _mm_set_ps(c.w, c.z, c.y, c.x);
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    v = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
    __m128i i = _mm_cvttps_epi32(v);
    i = _mm_packus_epi16(_mm_packs_epi32(i, i), i);
    const std::uint32_t word = static_cast<std::uint32_t>(_mm_cvtsi128_si32(i));
#else
    static_assert(std::endian::native == std::endian::little, "the word holds R in its lowest byte");
    const std::uint32_t word = static_cast<std::uint32_t>(k_clamp(c.x, 0, 1) * 255.0f + 0.5f) |
                               static_cast<std::uint32_t>(k_clamp(c.y, 0, 1) * 255.0f + 0.5f) << 8 |
                               static_cast<std::uint32_t>(k_clamp(c.z, 0, 1) * 255.0f + 0.5f) << 16 |
                               static_cast<std::uint32_t>(k_clamp(c.w, 0, 1) * 255.0f + 0.5f) << 24;
#endif
    *reinterpret_cast<std::uint32_t*>(p) = word;
}

KERNEL_INLINE float4 read_texel(const gpu::Texture* t, uint x, uint y, uint slice) {
    return read_texel(view_texture(t), x, y, slice);
}

KERNEL_INLINE void write_texel(gpu::Texture* t, float4 c, uint x, uint y, uint slice) {
    write_texel(view_texture(t), c, x, y, slice);
}

// A texel's bytes copied from one texture to another, converted only when the two formats differ:
// the same texel as write_texel(to, read_texel_number(from, number), ...), without the round trip
// through floats (an 8-bit channel c reads as c / 255 and stores back as c).
KERNEL_INLINE void copy_texel_number(const texture_view& from, uint number, const texture_view& to, uint x, uint y,
                                     uint slice) {
    const std::byte* p = from.base + static_cast<std::size_t>(number) * from.texelBytes;
    std::byte* q = texel_pointer(to, x, y, slice);
    if (from.floats != to.floats)
        write_texel(to, read_texel_number(from, number), x, y, slice);
    else if (to.floats)
        std::memcpy(q, p, 16);
    else
        std::memcpy(q, p, 4);
}

// A texel stored as `bytes` hold it (texelBytes of them, in the texture's format).
KERNEL_INLINE void store_texel_bytes(const texture_view& t, const std::byte* bytes, uint x, uint y, uint slice) {
    std::byte* q = texel_pointer(t, x, y, slice);
    if (t.floats)
        std::memcpy(q, bytes, 16);
    else
        std::memcpy(q, bytes, 4);
}

// A hint that the thread is about to read texel `number` (see texel_number): the CPU starts loading
// it into the cache (a GPU build makes this nothing). The number must name a texel of the texture.
KERNEL_INLINE void prefetch_texel_number(const texture_view& t, uint number) {
    __builtin_prefetch(t.base + static_cast<std::size_t>(number) * t.texelBytes);
    // GCC takes a function whose only effect is a prefetch for one without effects and drops
    // its calls; the empty volatile statement keeps the hint.
    asm volatile("");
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

// ORBELLE_KERNEL_CLONES: a kernel's threadgroup function is compiled for several instruction
// sets and the best the processor has is picked when the program loads; the kernels are built
// with -ffp-contract=off, so every version rounds exactly like the others (and like the CPU
// pointer path).
// A build configured with ORBELLE_KERNEL_CLONES=OFF (ThreadSanitizer, whose GCC programs crash in
// the clones' resolver) compiles the one default version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(ORBELLE_NO_KERNEL_CLONES)
#define ORBELLE_KERNEL_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define ORBELLE_KERNEL_CLONES
#endif

#define DEVICE(TYPE, INDEX) (static_cast<TYPE*>(args.deviceBuffer(INDEX)))
#define CONSTANT(TYPE, INDEX) (static_cast<const TYPE*>(args.constantBuffer(INDEX)))
#define BUFFER_LENGTH(INDEX) (args.bufferLength(INDEX))
#define TEXTURE(INDEX) (args.texture(INDEX))

}  // namespace orbelle::kernels
