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
    return true;
}

// The sky direction of a thread's pixel, or off_map() (0, 0, 0). The view transform is evaluated
// at the pixel's centre (column + 0.5, row + 0.5).
KERNEL_INLINE float3 pixel_direction(int projection, const ProjectionUniforms& u, uint3 gid) {
    const float2 p = apply_view_transform(&u.transform, static_cast<float>(static_cast<int>(gid.x)) + 0.5f,
                                          static_cast<float>(static_cast<int>(gid.y)) + 0.5f);
    return rotate(&u.rotation, inverse_projection(projection, p.x, p.y));
}

// Whether a pixel's direction is on the map. A non-finite direction can only come from a broken
// rotation; it is drawn as background.
KERNEL_INLINE bool on_map(float3 s) { return !is_off_map(s) & k_isfinite(s.x + s.y + s.z); }

// The locate steps below compute for every pixel, on the map or not, and leave the decision to
// the draw steps: a select there costs nothing, while in the locate loop conditions computed in
// one precision selecting values of another keep it from being vectorised.

// Without a map: the figure as a grey sphere with a 30-degree graticule (see graticule_colour),
// shaded by the light; the background elsewhere.
struct GridSample {
    float3 u;     // the sky direction
    double grey;  // of the figure there
};

KERNEL_INLINE GridSample locate_grid(int projection, const ProjectionUniforms& u, uint3 gid) {
    GridSample g;
    g.u = pixel_direction(projection, u, gid);
    g.grey = graticule_grey(g.u, u.halfwidth);
    return g;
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

KERNEL_INLINE MapSample locate_data(int projection, const ProjectionUniforms& u, uint3 gid) {
    MapSample m;
    m.u = pixel_direction(projection, u, gid);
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

// Every pixel reads a texel, texel 0 where it shows none, so that the reads need no condition;
// the colour is then selected.
KERNEL_INLINE void draw_data(const ProjectionUniforms& u, uint3 gid, MapSample m) {
    const bool show = m.texel != none;
    const float4 c = shade(read_texel_number(u.map, show ? m.texel : 0), m.u, u.light);
    const float4 b = u.background;
    if (gid.x < u.target.width && gid.y < u.target.height)
        write_texel(u.target, make_float4(show ? c.x : b.x, show ? c.y : b.y, show ? c.z : b.z, show ? c.w : b.w),
                    gid.x, gid.y, 0);
}

}  // namespace

#define ORBELLE_PROJECTION_KERNELS(NAME, KIND)                                                                  \
    namespace {                                                                                                 \
    KERNEL_INLINE GridSample NAME##_locate_grid(const ProjectionUniforms& u, uint3 gid) {                             \
        return locate_grid(KIND, u, gid);                                                                       \
    }                                                                                                           \
    KERNEL_INLINE MapSample NAME##_locate_data(const ProjectionUniforms& u, uint3 gid) {                              \
        return locate_data(KIND, u, gid);                                                                       \
    }                                                                                                           \
    KERNEL_INLINE bool NAME##_setup_grid(const gpu::PassArguments& args, ProjectionUniforms* u) {               \
        return setup_projection(args, KIND, false, u);                                                          \
    }                                                                                                           \
    KERNEL_INLINE bool NAME##_setup_data(const gpu::PassArguments& args, ProjectionUniforms* u) {               \
        return setup_projection(args, KIND, true, u);                                                           \
    }                                                                                                           \
    }                                                                                                           \
    ORBELLE_STAGED_KERNEL(NAME##_grid, ProjectionUniforms, GridSample, NAME##_setup_grid, NAME##_locate_grid,   \
                          prefetch_grid, draw_grid);                                                            \
    ORBELLE_STAGED_KERNEL(NAME##_data, ProjectionUniforms, MapSample, NAME##_setup_data, NAME##_locate_data,    \
                          prefetch_data, draw_data);

ORBELLE_PROJECTION_KERNELS(mollweide, PROJECTION_MOLLWEIDE)
ORBELLE_PROJECTION_KERNELS(hammer, PROJECTION_HAMMER)
ORBELLE_PROJECTION_KERNELS(lambert, PROJECTION_LAMBERT)
ORBELLE_PROJECTION_KERNELS(isometric, PROJECTION_ISOMETRIC)
ORBELLE_PROJECTION_KERNELS(gnomonic, PROJECTION_GNOMONIC)
ORBELLE_PROJECTION_KERNELS(mercator, PROJECTION_MERCATOR)
ORBELLE_PROJECTION_KERNELS(cylindrical, PROJECTION_CYLINDRICAL)
ORBELLE_PROJECTION_KERNELS(werner, PROJECTION_WERNER)

#undef ORBELLE_PROJECTION_KERNELS

}  // namespace orbelle::kernels
