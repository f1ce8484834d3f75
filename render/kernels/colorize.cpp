// "colorize": writes a map's colour texture from its values, a colour table, the
// colour range and the min, max and NaN colours. One thread per texel of each face.
#include "render/kernels/colortable.h"
#include "render/kernels/healpix.h"
#include "render/kernels/prelude.h"

namespace orbelle::kernels {

namespace {

struct ColorizeColors {
    float4 min, max, nan;
};
static_assert(sizeof(ColorizeColors) == 48);

struct ColorizeRange {
    float low, high;
};
static_assert(sizeof(ColorizeRange) == 8);

}  // namespace

// Buffers: 0 map values (npix floats, NESTED); 1 ColorizeColors; 2 ColorizeRange.
// Textures: 0 colour table; 1 map texture (nside x nside x 12).
// Texel (x, y) of slice f shows pixel f nside^2 + interleave(x, y) (healpix.h).
// Colours: NaN -> the NaN colour; below low (-inf included) -> the min colour; above
// high (+inf included) -> the max colour; otherwise the table at (v - low)/(high - low),
// interpolated between entries. Equal ends show a value equal to them with the first
// entry; with low above high every value is below low or above high. Threads beyond
// the texture, or whose pixel lies beyond the value buffer, leave everything alone.
ORBELLE_KERNEL(colorize) {
    gpu::Texture* target = TEXTURE(1);
    const gpu::Texture* table = TEXTURE(0);
    if (!target || !table || BUFFER_LENGTH(1) < sizeof(ColorizeColors) || BUFFER_LENGTH(2) < sizeof(ColorizeRange))
        return;
    const uint nside = static_cast<uint>(target->width());
    if (gid.x >= nside || gid.y >= target->height() || gid.z >= target->arrayLength() || gid.z >= 12)
        return;
    const std::uint64_t pixel =
        static_cast<std::uint64_t>(gid.z) * nside * nside + xy2nest_in_face(gid.x, gid.y);
    if (pixel >= BUFFER_LENGTH(0) / 4)
        return;
    const float v = DEVICE(const float, 0)[pixel];
    const ColorizeColors* colors = CONSTANT(ColorizeColors, 1);
    const ColorizeRange range = *CONSTANT(ColorizeRange, 2);

    float4 c;
    if (k_isnan(v)) {
        c = colors->nan;
    } else if (v < range.low) {
        c = colors->min;
    } else if (v > range.high) {
        c = colors->max;
    } else {
        // Halved so that a range as wide as the float range does not overflow.
        const float t = (0.5f * v - 0.5f * range.low) / (0.5f * range.high - 0.5f * range.low);
        c = table_color(table, t);
    }
    write_texel(target, c, gid.x, gid.y, gid.z);
}

}  // namespace orbelle::kernels
