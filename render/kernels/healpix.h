// HEALPix pixel numbers in the kernels' (face, x, y) form, shared by "colorize",
// the projection kernels and the CPU pointer path.
//
// Texel (x, y) of slice f of a map texture stands for NESTED pixel
// f * nside^2 + interleave(x, y), x in the even bits and y in the odd bits.
#pragma once

#include "render/kernels/prelude.h"

namespace orbelle::kernels {

// Spreads the low 16 bits of v to the even bits of the result.
inline uint spread_bits(uint v) {
    v &= 0xffffu;
    v = (v | (v << 8)) & 0x00ff00ffu;
    v = (v | (v << 4)) & 0x0f0f0f0fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

// The NESTED pixel number within its face of texel (x, y); nside <= 65536.
inline std::uint64_t xy2nest_in_face(uint x, uint y) {
    return static_cast<std::uint64_t>(spread_bits(x)) | (static_cast<std::uint64_t>(spread_bits(y)) << 1);
}

}  // namespace orbelle::kernels
