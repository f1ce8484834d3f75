// Reading a colour table (a 1-D RGBA32Float texture of N entries) at a position
// t in 0...1, shared by "colorize" and "colorbar" so the map and its bar agree.
#pragma once

#include "render/kernels/prelude.h"

namespace orbelle::kernels {

// The table at t: entry 0 at t = 0, entry N - 1 at t = 1, straight lines between
// neighbouring entries in between (linear interpolation, not the nearest entry, so
// a 100-entry table shows no bands on a smooth map). t is clamped to 0...1; a NaN t
// reads entry 0.
inline float4 table_color(const gpu::Texture* table, float t) {
    const uint n = static_cast<uint>(table->width());
    if (n < 2)
        return read_texel(table, 0, 0, 0);
    const float pos = k_clamp(t, 0.0f, 1.0f) * static_cast<float>(n - 1);
    uint i = static_cast<uint>(pos);
    if (i > n - 2)
        i = n - 2;
    const float f = pos - static_cast<float>(i);
    const float4 a = read_texel(table, i, 0, 0);
    const float4 b = read_texel(table, i + 1, 0, 0);
    return make_float4(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f,
                       a.w + (b.w - a.w) * f);
}

}  // namespace orbelle::kernels
