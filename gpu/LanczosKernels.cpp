// The Lanczos scaler's two kernels, "lanczos_rows" and "lanczos_columns": one output texel is a
// weighted sum of source texels along one axis, with the weights the scaler computed.
//
// The bodies keep to the restricted C-like subset that every kernel is written in. The kernel
// library's prelude lives with the renderer, which builds on this folder, so the few pieces of it
// that these kernels need (a float4, texel access, the shell that loops a per-thread body over a
// threadgroup) are repeated below, in the same form.
#include "gpu/Library.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orbelle::gpu::lanczos {

namespace {

typedef std::uint32_t uint;

struct alignas(16) float4 {
    float x, y, z, w;
};

inline __attribute__((always_inline)) float k_clamp(float x, float lo, float hi) {
    const float a = x > lo ? x : lo;
    return a < hi ? a : hi;
}

// A 2-D texture's layout, read once per threadgroup.
struct image {
    std::byte* base;
    std::size_t rowBytes, texelBytes;
    uint width, height;
    bool floats;  // RGBA32Float, else RGBA8Unorm
};

inline __attribute__((always_inline)) image view_image(Texture* t) {
    image v;
    v.base = t->texelPointer(0, 0, 0);
    v.rowBytes = t->bytesPerRow();
    v.texelBytes = t->bytesPerTexel();
    v.width = static_cast<uint>(t->width());
    v.height = static_cast<uint>(t->height());
    v.floats = t->pixelFormat() == PixelFormat::rgba32Float;
    return v;
}

inline __attribute__((always_inline)) float4 read_texel(const image& t, uint x, uint y) {
    const std::byte* p = t.base + y * t.rowBytes + x * t.texelBytes;
    if (t.floats) {
        float4 c;
        std::memcpy(&c, p, sizeof c);
        return c;
    }
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    return {b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f};
}

// RGBA8Unorm stores round(clamp(c, 0, 1) * 255), as every kernel's targets do.
inline __attribute__((always_inline)) void write_texel(const image& t, float4 c, uint x, uint y) {
    std::byte* p = t.base + y * t.rowBytes + x * t.texelBytes;
    if (t.floats) {
        std::memcpy(p, &c, sizeof c);
        return;
    }
    const uint r = static_cast<uint>(k_clamp(c.x, 0, 1) * 255.0f + 0.5f);
    const uint g = static_cast<uint>(k_clamp(c.y, 0, 1) * 255.0f + 0.5f);
    const uint b = static_cast<uint>(k_clamp(c.z, 0, 1) * 255.0f + 0.5f);
    const uint a = static_cast<uint>(k_clamp(c.w, 0, 1) * 255.0f + 0.5f);
    const std::uint32_t word = r | g << 8 | b << 16 | a << 24;
    std::memcpy(p, &word, sizeof word);
}

// Buffer 0 of both kernels. Output coordinate i along the pass's axis sums taps source texels,
// from first[i] (buffer 1, may lie before the edge) on, with weights[i * taps + k] (buffer 2);
// source positions are clamped to 0 ... length - 1.
struct Params {
    uint taps;
    uint count;   // output texels along the axis
    uint length;  // source texels along the axis
    uint alpha;   // premultiplyOnRead | unpremultiplyOnWrite
};
static_assert(sizeof(Params) == 16, "lanczos parameters: four 32-bit words");

// The pictures hold straight alpha; the sums are taken over premultiplied colour, so that the
// colour of transparent texels does not bleed into the edge of what is drawn over them.
constexpr uint premultiplyOnRead = 1;
constexpr uint unpremultiplyOnWrite = 2;

inline __attribute__((always_inline)) float4 premultiplied(float4 c) { return {c.x * c.w, c.y * c.w, c.z * c.w, c.w}; }

// Straight colour again; where nothing is covered the colour is 0.
inline __attribute__((always_inline)) float4 unpremultiplied(float4 c) {
    if (!(c.w > 0))
        return {0, 0, 0, c.w};
    return {c.x / c.w, c.y / c.w, c.z / c.w, c.w};
}
// What a thread reads from its bindings; false when one is missing or too short.
struct Pass {
    Params p;
    const std::int32_t* first;
    const float* weights;
    image source, target;
};

inline bool setup(const PassArguments& args, Pass* pass) {
    const Params* p = static_cast<const Params*>(args.constantBuffer(0));
    Texture* source = args.texture(0);
    Texture* target = args.texture(1);
    if (!p || !source || !target || args.bufferLength(0) < sizeof(Params) || p->taps == 0 || p->length == 0 ||
        args.bufferLength(1) < std::size_t(p->count) * sizeof(std::int32_t) ||
        args.bufferLength(2) < std::size_t(p->count) * p->taps * sizeof(float))
        return false;
    pass->p = *p;
    pass->first = static_cast<const std::int32_t*>(args.constantBuffer(1));
    pass->weights = static_cast<const float*>(args.constantBuffer(2));
    pass->source = view_image(source);
    pass->target = view_image(target);
    return true;
}

inline __attribute__((always_inline)) uint clamp_index(std::int32_t j, uint length) {
    return j < 0 ? 0u : (static_cast<uint>(j) >= length ? length - 1 : static_cast<uint>(j));
}

// Output (x, y) along the rows: source texels (first[x] + k, y).
inline __attribute__((always_inline)) void rows_thread(const Pass& u, uint x, uint y) {
    if (x >= u.target.width || y >= u.target.height || x >= u.p.count || y >= u.source.height ||
        u.p.length > u.source.width)
        return;
    const float* w = u.weights + std::size_t(x) * u.p.taps;
    const std::int32_t first = u.first[x];
    float4 s = {0, 0, 0, 0};
    for (uint k = 0; k < u.p.taps; ++k) {
        float4 c = read_texel(u.source, clamp_index(first + static_cast<std::int32_t>(k), u.p.length), y);
        if (u.p.alpha & premultiplyOnRead)
            c = premultiplied(c);
        s.x += w[k] * c.x;
        s.y += w[k] * c.y;
        s.z += w[k] * c.z;
        s.w += w[k] * c.w;
    }
    if (u.p.alpha & unpremultiplyOnWrite)
        s = unpremultiplied(s);
    write_texel(u.target, s, x, y);
}

// Output (x, y) along the columns: source texels (x, first[y] + k).
inline __attribute__((always_inline)) void columns_thread(const Pass& u, uint x, uint y) {
    if (x >= u.target.width || y >= u.target.height || y >= u.p.count || x >= u.source.width ||
        u.p.length > u.source.height)
        return;
    const float* w = u.weights + std::size_t(y) * u.p.taps;
    const std::int32_t first = u.first[y];
    float4 s = {0, 0, 0, 0};
    for (uint k = 0; k < u.p.taps; ++k) {
        float4 c = read_texel(u.source, x, clamp_index(first + static_cast<std::int32_t>(k), u.p.length));
        if (u.p.alpha & premultiplyOnRead)
            c = premultiplied(c);
        s.x += w[k] * c.x;
        s.y += w[k] * c.y;
        s.z += w[k] * c.z;
        s.w += w[k] * c.w;
    }
    if (u.p.alpha & unpremultiplyOnWrite)
        s = unpremultiplied(s);
    write_texel(u.target, s, x, y);
}

// The CPU shell: the bindings read once, then the per-thread body over the group, rows innermost.
#define LANCZOS_KERNEL(NAME)                                                                              \
    void NAME##_group(const ThreadgroupContext& ctx) {                                                    \
        Pass pass;                                                                                        \
        if (!setup(*ctx.arguments, &pass))                                                                \
            return;                                                                                       \
        const Size& tg = ctx.threadgroupPosition;                                                         \
        const Size& tp = ctx.threadsPerThreadgroup;                                                       \
        for (std::uint64_t y = 0; y < tp.height; ++y)                                                     \
            for (std::uint64_t x = 0; x < tp.width; ++x)                                                  \
                NAME##_thread(pass, static_cast<uint>(tg.width * tp.width + x),                           \
                              static_cast<uint>(tg.height * tp.height + y));                              \
    }                                                                                                     \
    [[maybe_unused]] const bool NAME##_registered = registerKernel("lanczos_" #NAME, &NAME##_group)

LANCZOS_KERNEL(rows);
LANCZOS_KERNEL(columns);

#undef LANCZOS_KERNEL

}  // namespace

// Called by the scaler, so that a program using it links this file; registers the two kernels
// again in case the scaler is made before this file's static initialisation has run.
bool kernelsRegistered() {
    static const bool registered =
        registerKernel("lanczos_rows", &rows_group) && registerKernel("lanczos_columns", &columns_group);
    return registered;
}

}  // namespace orbelle::gpu::lanczos
