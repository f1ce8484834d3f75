// "colorbar": draws a colour table as a bar on a background into a target picture.
#include "render/kernels/colortable.h"
#include "render/kernels/prelude.h"

namespace orbelle::kernels {

namespace {

// M column by column, then the offset o: (u, v) = M (x, y) + o.
struct BarTransform {
    float2 column0, column1, offset;
};
static_assert(sizeof(BarTransform) == 24);

}  // namespace

// Buffers: 0 BarTransform; 1 background float4. Textures: 0 colour table; 1 target.
// Pixel (x, y) of the target (row 0 first) is sampled at its centre (x + 1/2, y + 1/2), which
// maps to (u, v); inside the unit square 0 <= u, v <= 1 it takes the table at u (first entry at
// 0, last at 1, interpolated as in "colorize"), elsewhere the background. Sampling at centres
// makes a bar that spans a whole number of pixels cover exactly that many: a bar 20 rows thick
// in a 40-row target takes rows 10-29, where the pixel corners would take rows 10-30.
ORBELLE_KERNEL(colorbar) {
    gpu::Texture* target = TEXTURE(1);
    const gpu::Texture* table = TEXTURE(0);
    if (!target || !table || gid.x >= target->width() || gid.y >= target->height() || gid.z != 0 ||
        BUFFER_LENGTH(0) < sizeof(BarTransform) || BUFFER_LENGTH(1) < sizeof(float4))
        return;
    const BarTransform m = *CONSTANT(BarTransform, 0);
    const float x = static_cast<float>(gid.x) + 0.5f;
    const float y = static_cast<float>(gid.y) + 0.5f;
    const float u = m.column0.x * x + m.column1.x * y + m.offset.x;
    const float v = m.column0.y * x + m.column1.y * y + m.offset.y;
    const bool inside = u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
    write_texel(target, inside ? table_color(table, u) : *CONSTANT(float4, 1), gid.x, gid.y, 0);
}

}  // namespace orbelle::kernels
