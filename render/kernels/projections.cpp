// The sixteen projection kernels, "<projection>_grid" and "<projection>_data": buffers 0 view
// transform, 1 rotation, 2 background, 3 light (all constant); grid kernels draw into texture 0,
// data kernels read the map texture 0 and draw into texture 1. One thread per target pixel.
#include "render/kernels/geometry.h"

namespace orbelle::kernels {
namespace {

// Each thread evaluates the view transform at its pixel's centre (column + 0.5, row + 0.5).
inline bool pixel_direction(int projection, const ViewTransform* t, const Rotation* r, uint3 gid, float3* u) {
    const float2 p = apply_view_transform(t, static_cast<float>(gid.x) + 0.5f, static_cast<float>(gid.y) + 0.5f);
    *u = rotate(r, inverse_projection(projection, p.x, p.y));
    // A non-finite direction can only come from a broken rotation; it is drawn as background.
    return !is_off_map(*u) && k_isfinite(u->x + u->y + u->z);
}

// Without a map: the figure as a grey sphere with a 30-degree graticule (see graticule_colour),
// shaded by the light; the background elsewhere.
inline void projection_grid(int projection, const ViewTransform* t, const Rotation* r, const float4* background,
                            const float4* light, gpu::Texture* target, uint3 gid) {
    if (!t || !r || !background || !light || !target)
        return;
    if (gid.x >= target->width() || gid.y >= target->height())
        return;
    float3 u;
    float4 c = *background;
    if (pixel_direction(projection, t, r, gid, &u))
        c = shade(graticule_colour(u, 0.75 * k_fabs(t->columns[0].x)), u, *light);
    write_texel(target, c, gid.x, gid.y, 0);
}

// With a map: the texel of the HEALPix pixel that holds the pixel's direction (nearest texel,
// no filtering, so each screen pixel shows exactly one map pixel), shaded by the light.
inline void projection_data(int projection, const ViewTransform* t, const Rotation* r, const float4* background,
                            const float4* light, const gpu::Texture* map, gpu::Texture* target, uint3 gid) {
    if (!t || !r || !background || !light || !map || !target)
        return;
    if (gid.x >= target->width() || gid.y >= target->height())
        return;
    float3 u;
    float4 c = *background;
    if (pixel_direction(projection, t, r, gid, &u)) {
        const face_xy f = healpix_face_xy(u, static_cast<uint>(map->width()));
        if (f.face < map->arrayLength() && f.y < map->height())
            c = shade(read_texel(map, f.x, f.y, f.face), u, *light);
    }
    write_texel(target, c, gid.x, gid.y, 0);
}

}  // namespace

#define ORBELLE_PROJECTION_KERNELS(NAME, KIND)                                                                   \
    ORBELLE_KERNEL(NAME##_grid) {                                                                                \
        projection_grid(KIND, CONSTANT(ViewTransform, 0), CONSTANT(Rotation, 1), CONSTANT(float4, 2),             \
                        CONSTANT(float4, 3), TEXTURE(0), gid);                                                   \
    }                                                                                                            \
    ORBELLE_KERNEL(NAME##_data) {                                                                                \
        projection_data(KIND, CONSTANT(ViewTransform, 0), CONSTANT(Rotation, 1), CONSTANT(float4, 2),             \
                        CONSTANT(float4, 3), TEXTURE(0), TEXTURE(1), gid);                                       \
    }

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
