// The sixteen projection kernels, "<projection>_grid" and "<projection>_data": buffers 0 view
// transform, 1 rotation, 2 background, 3 light (all constant); grid kernels draw into texture 0,
// data kernels read the map texture 0 and draw into texture 1. One thread per target pixel.
#include "render/kernels/geometry.h"

namespace orbelle::kernels {
namespace {

// What every thread of a projection pass reads from its bindings.
struct ProjectionUniforms {
    ViewTransform transform;
    Rotation rotation;
    float4 background, light;
    texture_view map;  // data kernels only
    texture_view target;
    uint nside;
    double halfwidth;  // of a graticule line, in radians (grid kernels only)
    float4 blank;      // the texel a map without texels shows (it shows none; see draw_data)
    bool aligned;      // plane x follows the column alone and plane y the row alone (see figure_span)
    bool unlit;        // the light leaves colours as they are (see shade): texels are copied
    alignas(16) std::byte backgroundTexel[16];  // the background in the target's format
};

// A binding missing or too short for its parameters: the pass draws nothing.
KERNEL_INLINE bool setup_projection(const gpu::PassArguments& args, int projection, bool withMap,
                                    ProjectionUniforms* u) {
    const ViewTransform* t = CONSTANT(ViewTransform, 0);
    const Rotation* r = CONSTANT(Rotation, 1);
    const float4* background = CONSTANT(float4, 2);
    const float4* light = CONSTANT(float4, 3);
    const gpu::Texture* map = withMap ? TEXTURE(0) : nullptr;
    gpu::Texture* target = TEXTURE(withMap ? 1 : 0);
    if (!t || !r || !background || !light || !target || (withMap && !map) ||
        BUFFER_LENGTH(0) < sizeof(ViewTransform) || BUFFER_LENGTH(1) < sizeof(Rotation) ||
        BUFFER_LENGTH(2) < sizeof(float4) || BUFFER_LENGTH(3) < sizeof(float4))
        return false;
    u->transform = *t;
    u->rotation = *r;
    u->background = *background;
    u->light = *light;
    u->target = view_texture(target);
    u->blank = make_float4(0, 0, 0, 0);
    u->map = view_texture(map ? map : target);
    if (!map || u->map.width == 0 || u->map.height == 0 || u->map.slices == 0) {
        // Nothing to show: every pixel's texel test fails, and the one read stays in bounds.
        u->map.base = reinterpret_cast<std::byte*>(&u->blank);
        u->map.rowBytes = u->map.imageBytes = u->map.texelBytes = 0;
        u->map.width = u->map.height = u->map.slices = 0;
        u->map.floats = true;
    }
    u->map.slices = u->map.slices < 12 ? u->map.slices : 12;  // HEALPix faces; see texel_number
    u->nside = u->map.width > 0 ? u->map.width : 1;
    // 0.75 pixel in plane units, then in radians: compared with angles on the sphere, plane units
    // alone would draw Mollweide's central meridian 0.96 pixel wide, between its two columns of
    // pixel centres, so that it went missing near the equator.
    u->halfwidth = withMap ? 0.0 : 0.75 * k_fabs(t->columns[0].x) * centre_radians_per_plane_unit(projection);
    const float2* c = t->columns;
    u->aligned = (c[0].y == 0) & (c[1].x == 0) & k_isfinite(c[0].x) & k_isfinite(c[1].y) & k_isfinite(c[2].x) &
                 k_isfinite(c[2].y);
    u->unlit = k_clamp(u->light.w, 0.0f, 1.0f) == 0;
    texture_view b = u->target;
    b.base = u->backgroundTexel;
    write_texel(b, u->background, 0, 0, 0);
    return true;
}

// ---- Which pixels of a row can be on the figure.

// Columns lo <= x < hi of a row.
struct ColumnSpan {
    uint lo, hi;
};

// Werner's figure row by row: entry i bounds |x| over the figure's rows from height
// pole + wernerBottom + (i - 1) step to pole + wernerBottom + (i + 2) step (the outline
// |lambda| = pi sampled at 4 million points, rounded up, plus 1e-4), so that a row's entry holds
// for a height a little off its own too. The figure spans pole - pi to pole + wernerTop.
constexpr double wernerBottom = -3.141592653589793, wernerTop = 0.9186258285582013;
constexpr double wernerStep = 0.031720456891781205;
constexpr double wernerHalfwidths[128] = {
    0.182275, 0.262885, 0.338031, 0.408505, 0.474916, 0.537751, 0.597397, 0.654184,
    0.708374, 0.760199, 0.809850, 0.857497, 0.903285, 0.947337, 0.989769, 1.030678,
    1.070155, 1.108274, 1.145109, 1.180724, 1.215174, 1.248517, 1.280797, 1.312060,
    1.342345, 1.371691, 1.400130, 1.427695, 1.454414, 1.480314, 1.505421, 1.529759,
    1.553348, 1.576210, 1.598362, 1.619822, 1.640609, 1.660736, 1.680216, 1.699067,
    1.717297, 1.734922, 1.751951, 1.768393, 1.784261, 1.799561, 1.814305, 1.828498,
    1.842149, 1.855265, 1.867851, 1.879915, 1.891462, 1.902497, 1.913024, 1.923050,
    1.932576, 1.941607, 1.950146, 1.958198, 1.965762, 1.972843, 1.979442, 1.985561,
    1.991201, 1.996364, 2.001049, 2.005257, 2.008989, 2.012243, 2.015020, 2.017319,
    2.019137, 2.020474, 2.021328, 2.021695, 2.021711, 2.021711, 2.021711, 2.021574,
    2.020961, 2.019853, 2.018246, 2.016135, 2.013515, 2.010382, 2.006729, 2.002549,
    1.997836, 1.992582, 1.986778, 1.980417, 1.973486, 1.965977, 1.957877, 1.949174,
    1.939854, 1.929903, 1.919302, 1.908037, 1.896087, 1.883430, 1.870044, 1.855905,
    1.840982, 1.825248, 1.808667, 1.791200, 1.772807, 1.753441, 1.733048, 1.711568,
    1.688932, 1.665063, 1.639869, 1.613247, 1.585069, 1.555188, 1.523425, 1.489561,
    1.453319, 1.414347, 1.372179, 1.326182, 1.275444, 1.218575, 1.153247, 1.074924,
};

// Half the width of the figure's section at plane height y, in plane units: every point of that
// row farther from x = 0 is off the figure. Negative where the row misses the figure, infinite
// where it has no bound. The bounds are the outlines the inverses test, widened by a margin far
// above the rounding of those tests (and of the view transform), so that no point an inverse takes
// as on the figure lies beyond them; the margin only costs a few pixels evaluated needlessly.
KERNEL_INLINE double figure_halfwidth(int projection, double y) {
    const double e = 1e-5;
    // Outline |x| = k sqrt(R^2 - y^2): evaluated a margin nearer the middle.
    double k = 0, radius = 0;
    switch (projection) {
        case PROJECTION_MOLLWEIDE: k = 2, radius = 1; break;                    // |x| <= 2 cos(asin y)
        case PROJECTION_HAMMER: k = 2, radius = 1.4142135623730951; break;      // x^2 / 4 + y^2 <= 2
        case PROJECTION_LAMBERT: k = 1, radius = 2; break;                      // x^2 + y^2 <= 4
        case PROJECTION_ISOMETRIC: k = 1, radius = 1; break;                    // x^2 + y^2 <= 1
        case PROJECTION_WERNER: {
            const double yp = y - 1.111983413;
            const double i = (yp - wernerBottom) / wernerStep;
            const bool in = (yp >= wernerBottom - e) & (yp <= wernerTop);
            const int n = in ? static_cast<int>(i > 0 ? (i < 127 ? i : 127) : 0) : 0;
            return in ? wernerHalfwidths[n] + e : -1.0;
        }
        case PROJECTION_GNOMONIC: return kd_fabs(y) <= 3.4028234663852886e38 ? 1e300 : -1.0;
        case PROJECTION_MERCATOR: return y == y ? 3.141592653589793 + e : -1.0;
        case PROJECTION_CYLINDRICAL: return kd_fabs(y) <= 1.5707963267948966 + e ? 3.141592653589793 + e : -1.0;
        default: return 1e300;
    }
    const double ay = kd_fabs(y);
    const double t = ay > e ? ay - e : 0.0;
    const double s = radius * radius - t * t;
    return ay <= radius + e ? k * kd_sqrt(s > 0 ? s : 0.0) + e : -1.0;
}

// The columns of row `row` whose pixels can be on the figure: every other pixel of the row is off
// it, whatever the rotation. The whole row when the view is not aligned with the target's axes;
// none beyond the target.
KERNEL_INLINE ColumnSpan figure_span(int projection, const ProjectionUniforms& u, uint row) {
    const uint width = u.target.width;
    const ColumnSpan all = {0, width}, none = {0, 0};
    if (row >= u.target.height)
        return none;
    if (!u.aligned)
        return all;
    const float py = static_cast<float>(static_cast<int>(row)) + 0.5f;
    const double h = figure_halfwidth(projection, u.transform.columns[1].y * py + u.transform.columns[2].y);
    const double sx = u.transform.columns[0].x, ox = u.transform.columns[2].x;
    if (h < 0)
        return none;
    if ((h > 1e30) | (sx == 0))
        return all;
    // Columns c whose centre c + 0.5 lies within |sx (c + 0.5) + ox| <= h, and one more to each side.
    const double a = (-h - ox) / sx - 0.5, b = (h - ox) / sx - 0.5;
    const double w = static_cast<double>(width);
    const double lo = (a < b ? a : b) - 1, hi = (a < b ? b : a) + 2;
    // Floors of values limited to [-2, width + 2], as whole numbers.
    const double l = static_cast<double>(static_cast<int>((lo > -2 ? (lo < w + 2 ? lo : w + 2) : -2) + 4) - 4);
    const double r = static_cast<double>(static_cast<int>((hi > -2 ? (hi < w + 2 ? hi : w + 2) : -2) + 4) - 4);
    return {static_cast<uint>(l < 0 ? 0.0 : (l > w ? w : l)), static_cast<uint>(r < 0 ? 0.0 : (r > w ? w : r))};
}

// ---- Per pixel.

// The plane coordinates of a column and of a row in an aligned view: those of
// apply_view_transform(), which adds a zero for the other coordinate.
KERNEL_INLINE double column_plane_x(const ProjectionUniforms& u, uint column) {
    return u.transform.columns[0].x * (static_cast<float>(static_cast<int>(column)) + 0.5f) + u.transform.columns[2].x;
}
KERNEL_INLINE double row_plane_y(const ProjectionUniforms& u, uint row) {
    return u.transform.columns[1].y * (static_cast<float>(static_cast<int>(row)) + 0.5f) + u.transform.columns[2].y;
}

// The sky direction of a thread's pixel, or off_map() (0, 0, 0). The view transform is evaluated
// at the pixel's centre (column + 0.5, row + 0.5).
KERNEL_INLINE float3 pixel_direction(int projection, const ProjectionUniforms& u, uint3 gid) {
    const float2 p = apply_view_transform(&u.transform, static_cast<float>(static_cast<int>(gid.x)) + 0.5f,
                                          static_cast<float>(static_cast<int>(gid.y)) + 0.5f);
    return rotate(&u.rotation, inverse_projection(projection, p.x, p.y));
}

// Whether the projection's inverse has terms of the row alone or the column alone worth keeping
// (see RowTerms); the others take the plane point as it is.
KERNEL_INLINE bool has_line_terms(int projection) {
    return (projection == PROJECTION_MOLLWEIDE) | (projection == PROJECTION_MERCATOR) |
           (projection == PROJECTION_CYLINDRICAL);
}

// The same direction in an aligned view, from the terms of its column and its row.
KERNEL_INLINE float3 line_direction(int projection, const ProjectionUniforms& u, ColumnTerms c, RowTerms r) {
    return rotate(&u.rotation, inverse_lines(projection, c, r));
}

// Whether a pixel's direction is on the map. A non-finite direction can only come from a broken
// rotation; it is drawn as background.
KERNEL_INLINE bool on_map(float3 s) { return !is_off_map(s) & k_isfinite(s.x + s.y + s.z); }

// The locate steps below compute for every pixel they are given, on the map or not, and leave the
// decision to the draw steps: a select there costs nothing, while in the locate loop conditions
// computed in one precision selecting values of another keep it from being vectorised.

// Without a map: the figure as a grey sphere with a 30-degree graticule (see graticule_colour),
// shaded by the light; the background elsewhere.
struct GridSample {
    float3 u;     // the sky direction
    double grey;  // of the figure there
};

KERNEL_INLINE GridSample grid_sample(const ProjectionUniforms& u, float3 direction) {
    GridSample g;
    g.u = direction;
    g.grey = graticule_grey(g.u, u.halfwidth);
    return g;
}

KERNEL_INLINE void fill_background(const ProjectionUniforms& u, uint3 gid) {
    if (gid.x < u.target.width && gid.y < u.target.height)
        store_texel_bytes(u.target, u.backgroundTexel, gid.x, gid.y, 0);
}

KERNEL_INLINE void draw_grid(const ProjectionUniforms& u, uint3 gid, GridSample g) {
    const float grey = static_cast<float>(g.grey);
    const float4 c = shade(make_float4(grey, grey, grey, 1), g.u, u.light);
    const bool on = on_map(g.u);
    const float4 b = u.background;
    if (gid.x < u.target.width && gid.y < u.target.height)
        write_texel(u.target, make_float4(on ? c.x : b.x, on ? c.y : b.y, on ? c.z : b.z, on ? c.w : b.w), gid.x,
                    gid.y, 0);
}

// With a map: the texel of the HEALPix pixel that holds the pixel's direction (nearest texel,
// no filtering, so each screen pixel shows exactly one map pixel), shaded by the light.
struct MapSample {
    float3 u;    // the sky direction
    uint texel;  // its texel's number, or none
};

constexpr uint none = 0xffffffffu;

KERNEL_INLINE MapSample map_sample(const ProjectionUniforms& u, float3 direction) {
    MapSample m;
    m.u = direction;
    const face_xy f = healpix_face_xy(m.u, u.nside);
    const bool shown = on_map(m.u) & (f.face < u.map.slices) & (f.y < u.map.height);
    m.texel = shown ? texel_number(u.map, f.x, f.y, f.face) : none;
    return m;
}

KERNEL_INLINE void prefetch_grid(const ProjectionUniforms&, GridSample) {}

KERNEL_INLINE void prefetch_data(const ProjectionUniforms& u, MapSample m) {
    if (m.texel != none)
        prefetch_texel_number(u.map, m.texel);
}

// Unlit, the texel is copied as it is (or converted to the target's format); lit, every pixel
// reads a texel, texel 0 where it shows none, so that the reads need no condition, and the colour
// is then selected.
KERNEL_INLINE void draw_data(const ProjectionUniforms& u, uint3 gid, MapSample m) {
    if (!(gid.x < u.target.width && gid.y < u.target.height))
        return;
    const bool show = m.texel != none;
    if (u.unlit) {
        if (show)
            copy_texel_number(u.map, m.texel, u.target, gid.x, gid.y, 0);
        else
            store_texel_bytes(u.target, u.backgroundTexel, gid.x, gid.y, 0);
        return;
    }
    const float4 c = shade(read_texel_number(u.map, show ? m.texel : 0), m.u, u.light);
    const float4 b = u.background;
    write_texel(u.target, make_float4(show ? c.x : b.x, show ? c.y : b.y, show ? c.z : b.z, show ? c.w : b.w), gid.x,
                gid.y, 0);
}

}  // namespace

// One thread of a projection pass, as a GPU runs it:
//
//   if (setup_projection(args, KIND, withMap, &u)) {
//       const ColumnSpan s = figure_span(KIND, u, gid.y);
//       if (gid.x >= s.lo && gid.x < s.hi)
//           draw(u, gid, sample(u, pixel_direction(KIND, u, gid)));
//       else
//           fill_background(u, gid);  // what draw() writes off the figure
//   }
//
// The CPU shell below runs the same steps per threadgroup: setup once; then, in strips along
// each row, only the columns of the row's span are located (in a loop the compiler vectorises),
// the others filled; in an aligned view of a projection with line terms the direction comes from
// terms of the column, computed once for all rows of the group, and of the row (line_direction(),
// equal to pixel_direction()).
// A strip is drawn in the round after it was located, while the texels of the next one are
// prefetched.
#define ORBELLE_PROJECTION_PASS(NAME, KIND, WITH_MAP, SAMPLE, SAMPLE_OF, PREFETCH, DRAW)                          \
    ORBELLE_KERNEL_CLONES static void NAME##_group(const ::orbelle::gpu::ThreadgroupContext& ctx) {             \
        ProjectionUniforms u;                                                                                   \
        if (!setup_projection(*ctx.arguments, KIND, WITH_MAP, &u))                                              \
            return;                                                                                             \
        constexpr uint strip = 64;                                                                              \
        const bool lines = u.aligned & has_line_terms(KIND);                                                    \
        SAMPLE samples[2][strip];                                                                               \
        ColumnTerms columns[strip];                                                                             \
        const uint width = static_cast<uint>(ctx.threadsPerThreadgroup.width);                                  \
        const uint height = static_cast<uint>(ctx.threadsPerThreadgroup.height);                                \
        const uint depth = static_cast<uint>(ctx.threadsPerThreadgroup.depth);                                  \
        const uint3 first = {static_cast<uint>(ctx.threadgroupPosition.width * width),                          \
                             static_cast<uint>(ctx.threadgroupPosition.height * height),                        \
                             static_cast<uint>(ctx.threadgroupPosition.depth * depth)};                         \
        /* The strip located last and not yet drawn: its first thread and its length. */                       \
        uint3 pending = {0, 0, 0};                                                                              \
        uint pendingCount = 0, round = 0;                                                                       \
        for (uint x0 = 0; x0 < width; x0 += strip) {                                                            \
            const uint n = width - x0 < strip ? width - x0 : strip;                                             \
            const uint gx = first.x + x0;                                                                       \
            if (lines)                                                                                          \
                _Pragma("GCC ivdep") for (uint i = 0; i < n; ++i) columns[i] =                                  \
                    column_terms(KIND, column_plane_x(u, gx + i));                                              \
            for (uint z = 0; z < depth; ++z) {                                                                  \
                for (uint y = 0; y < height; ++y, ++round) {                                                    \
                    const uint gy = first.y + y, gz = first.z + z;                                              \
                    const ColumnSpan span = figure_span(KIND, u, gy);                                           \
                    const uint a = span.lo > gx ? (span.lo - gx < n ? span.lo - gx : n) : 0;                    \
                    const uint b = span.hi > gx + a ? (span.hi - gx < n ? span.hi - gx : n) : a;                \
                    for (uint i = 0; i < a; ++i)                                                                \
                        fill_background(u, uint3{gx + i, gy, gz});                                              \
                    for (uint i = b; i < n; ++i)                                                                \
                        fill_background(u, uint3{gx + i, gy, gz});                                              \
                    SAMPLE* out = samples[round & 1];                                                           \
                    if (lines) {                                                                                \
                        const RowTerms r = row_terms(KIND, row_plane_y(u, gy));                                 \
                        _Pragma("GCC ivdep") for (uint i = a; i < b; ++i) out[i - a] =                          \
                            SAMPLE_OF(u, line_direction(KIND, u, columns[i], r));                               \
                    } else {                                                                                    \
                        _Pragma("GCC ivdep") for (uint i = a; i < b; ++i) out[i - a] =                          \
                            SAMPLE_OF(u, pixel_direction(KIND, u, uint3{gx + i, gy, gz}));                      \
                    }                                                                                           \
                    const SAMPLE* in = samples[(round + 1) & 1];                                                \
                    const uint m = b - a;                                                                       \
                    for (uint i = 0; i < pendingCount; ++i) {                                                   \
                        if (i < m)                                                                              \
                            PREFETCH(u, out[i]);                                                                \
                        DRAW(u, uint3{pending.x + i, pending.y, pending.z}, in[i]);                             \
                    }                                                                                           \
                    for (uint i = pendingCount; i < m; ++i)                                                     \
                        PREFETCH(u, out[i]);                                                                    \
                    pending = uint3{gx + a, gy, gz};                                                            \
                    pendingCount = m;                                                                           \
                }                                                                                               \
            }                                                                                                   \
        }                                                                                                       \
        const SAMPLE* last = samples[(round + 1) & 1];                                                          \
        for (uint i = 0; i < pendingCount; ++i)                                                                 \
            DRAW(u, uint3{pending.x + i, pending.y, pending.z}, last[i]);                                       \
    }                                                                                                           \
    [[maybe_unused]] static const bool NAME##_registered = ::orbelle::gpu::registerKernel(#NAME, &NAME##_group)

#define ORBELLE_PROJECTION_KERNELS(NAME, KIND)                                                                \
    ORBELLE_PROJECTION_PASS(NAME##_grid, KIND, false, GridSample, grid_sample, prefetch_grid, draw_grid);     \
    ORBELLE_PROJECTION_PASS(NAME##_data, KIND, true, MapSample, map_sample, prefetch_data, draw_data);

ORBELLE_PROJECTION_KERNELS(mollweide, PROJECTION_MOLLWEIDE)
ORBELLE_PROJECTION_KERNELS(hammer, PROJECTION_HAMMER)
ORBELLE_PROJECTION_KERNELS(lambert, PROJECTION_LAMBERT)
ORBELLE_PROJECTION_KERNELS(isometric, PROJECTION_ISOMETRIC)
ORBELLE_PROJECTION_KERNELS(gnomonic, PROJECTION_GNOMONIC)
ORBELLE_PROJECTION_KERNELS(mercator, PROJECTION_MERCATOR)
ORBELLE_PROJECTION_KERNELS(cylindrical, PROJECTION_CYLINDRICAL)
ORBELLE_PROJECTION_KERNELS(werner, PROJECTION_WERNER)

#undef ORBELLE_PROJECTION_KERNELS
#undef ORBELLE_PROJECTION_PASS

}  // namespace orbelle::kernels
