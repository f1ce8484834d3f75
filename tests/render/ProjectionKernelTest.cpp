// The sixteen projection kernels: they leave positions beyond the target alone, the data
// pass shows for each pixel the map pixel that the CPU pointer chain picks there (checked
// against chealpix), the grid pass draws the figure on the background, and the light shades.
#include "render/MetalKernel.h"
#include "render/ProjectionGeometry.h"
#include "render/kernels/healpix.h"

#include <chealpix.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace orbelle::render {
namespace {

using kernels::float4;

constexpr Projection allProjections[] = {Projection::mollweide, Projection::hammer,   Projection::lambert,
                                         Projection::isometric, Projection::gnomonic, Projection::mercator,
                                         Projection::cylindrical, Projection::werner};

std::string name(Projection p) { return std::string(data::caseName(p)); }

gpu::DeviceRef device() { return gpu::Device::systemDefault(); }

gpu::TextureRef makeTarget(gpu::PixelFormat format, std::uint64_t width, std::uint64_t height,
                           std::uint64_t slices = 1) {
    gpu::TextureDescriptor d = gpu::TextureDescriptor::texture2D(format, width, height, false);
    if (slices > 1) {
        d.textureType = gpu::TextureType::type2DArray;
        d.arrayLength = slices;
    }
    d.usage = gpu::textureUsageShaderRead | gpu::textureUsageShaderWrite;
    return device()->newTextureWithDescriptor(d);
}

// A map texture of nside whose texel for NESTED pixel p holds colour(p).
template <typename Colour>
gpu::TextureRef makeMapTexture(std::uint32_t nside, Colour colour) {
    gpu::TextureDescriptor d;
    d.textureType = gpu::TextureType::type2DArray;
    d.pixelFormat = gpu::PixelFormat::rgba32Float;
    d.width = d.height = nside;
    d.arrayLength = 12;
    gpu::TextureRef t = device()->newTextureWithDescriptor(d);
    std::vector<float4> slice(nside * nside);
    for (std::uint32_t f = 0; f < 12; ++f) {
        for (std::uint32_t y = 0; y < nside; ++y)
            for (std::uint32_t x = 0; x < nside; ++x)
                slice[y * nside + x] = colour(f * nside * nside + kernels::xy2nest_in_face(x, y));
        t->replaceRegion(gpu::Region::make2D(0, 0, nside, nside), 0, f, slice.data(), nside * sizeof(float4),
                         nside * nside * sizeof(float4));
    }
    return t;
}

struct Pass {
    ViewTransform transform;
    Matrix3 rotation = identityMatrix();
    float4 background{0, 0, 0, 0};
    float4 light{0, 0, 0, 0};
};

void run(const std::string& kernel, const Pass& pass, const std::vector<gpu::TextureRef>& textures) {
    const MetalKernel k(kernel);
    const std::vector<gpu::BufferRef> buffers = {
        device()->newBufferWithBytes(&pass.transform, sizeof pass.transform),
        device()->newBufferWithBytes(&pass.rotation, sizeof pass.rotation),
        device()->newBufferWithBytes(&pass.background, sizeof pass.background),
        device()->newBufferWithBytes(&pass.light, sizeof pass.light)};
    gpu::CommandBufferRef commandBuffer = device()->newCommandQueue()->commandBuffer();
    k.encode(commandBuffer, buffers, textures);
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
}

std::vector<float4> readFloat(const gpu::TextureRef& t) {
    std::vector<float4> out(t->width() * t->height());
    t->getBytes(out.data(), t->bytesPerRow(), gpu::Region::make2D(0, 0, t->width(), t->height()), 0);
    return out;
}

// A target of an odd size has threads beyond its right and bottom edges. Made as a two-slice
// array, every write past the last row of slice 0 (or past a row's end in the last row) lands
// in slice 1, which must keep its fill.
TEST(ProjectionKernels, PositionsBeyondTheTargetAreLeftAlone) {
    const std::uint64_t width = 37, height = 23;
    const gpu::TextureRef map = makeMapTexture(2, [](std::uint32_t) { return float4{0.5f, 0.5f, 0.5f, 1}; });
    for (Projection p : allProjections) {
        for (const char* pass : {"_grid", "_data"}) {
            const std::string kernel = name(p) + pass;
            SCOPED_TRACE(kernel);
            const gpu::TextureRef target = makeTarget(gpu::PixelFormat::rgba8Unorm, width, height, 2);
            const std::vector<std::uint8_t> fill(target->bytesPerImage(), 0x5a);
            for (std::uint64_t s = 0; s < 2; ++s)
                target->replaceRegion(gpu::Region::make2D(0, 0, width, height), 0, s, fill.data(),
                                      target->bytesPerRow(), target->bytesPerImage());
            Pass params;
            params.transform = viewTransform(p, width, height, 0, 0, 0, 0.1, 4, false, true);
            params.background = {1, 0, 0, 1};
            run(kernel, params, pass == std::string("_grid") ? std::vector{target} : std::vector{map, target});

            std::vector<std::uint8_t> slice(target->bytesPerImage());
            target->getBytes(slice.data(), target->bytesPerRow(), target->bytesPerImage(),
                             gpu::Region::make2D(0, 0, width, height), 0, 1);
            EXPECT_EQ(slice, fill) << "slice 1 was written";
            // And every pixel of the target itself was drawn (background red or the figure).
            target->getBytes(slice.data(), target->bytesPerRow(), target->bytesPerImage(),
                             gpu::Region::make2D(0, 0, width, height), 0, 0);
            int untouched = 0;
            for (std::size_t i = 0; i < slice.size(); i += 4)
                untouched += slice[i] == 0x5a && slice[i + 1] == 0x5a && slice[i + 2] == 0x5a && slice[i + 3] == 0x5a;
            EXPECT_EQ(untouched, 0);
        }
    }
}

// Whether ang2pix_nest changes within 1e-9 rad of the direction.
bool nearPixelEdge(long nside, const Direction& d) {
    const auto pixel = [&](double theta, double phi) {
        long p = -1;
        ang2pix_nest(nside, std::clamp(theta, 0.0, M_PI), phi, &p);
        return p;
    };
    const long p = pixel(d.theta, d.phi);
    const double e = 1e-9, ephi = e / std::max(std::sin(d.theta), 1e-9);
    return pixel(d.theta + e, d.phi) != p || pixel(d.theta - e, d.phi) != p || pixel(d.theta, d.phi + ephi) != p ||
           pixel(d.theta, d.phi - ephi) != p;
}

struct Orientation {
    double lat, lon, az;  // degrees, as the window keeps them
};
constexpr Orientation orientations[] = {{0, 0, 0}, {35, 120, 30}, {-60, -150, -100}, {88, 45, 0}};

Matrix3 orientationMatrix(const Orientation& o) {
    return rotationMatrix(o.lat * degreesToRadians, o.lon * degreesToRadians, -o.az * degreesToRadians);
}

// The key agreement: a map whose every texel holds its own NESTED pixel number (nside 4), drawn
// by each data kernel, must show at each target pixel the pixel that chealpix's ang2pix_nest
// gives for the (theta, phi) the CPU pointer chain finds there.
//  - Through the kernel's own transform at the pixel centre the chain is the kernel's: on/off
//    the figure agrees at every pixel, and the pixel number wherever the direction is not within
//    rounding of a pixel edge (ang2pix_nest of nearby angles agrees).
//  - Through the screen pointer's transform (rows growing upward, flipY false) the plane points
//    differ by rounding only, so every pixel whose neighbours all show the same value agrees.
TEST(ProjectionKernels, PictureAndPointerAgree) {
    const long nside = 4;
    const gpu::TextureRef map =
        makeMapTexture(nside, [](std::uint32_t p) { return float4{static_cast<float>(p), 0, 0, 1}; });
    const double width = 192, height = 128;
    struct View {
        double magnification;
        bool inside;
    };
    const View views[] = {{0, false}, {0.7, true}};
    for (Projection p : allProjections) {
        for (const Orientation& o : orientations) {
            for (const View& v : views) {
                SCOPED_TRACE(name(p) + " at " + std::to_string(o.lat) + ", " + std::to_string(o.lon) + ", " +
                             std::to_string(o.az) + " zoom " + std::to_string(v.magnification) +
                             (v.inside ? " inside" : ""));
                const gpu::TextureRef target = makeTarget(gpu::PixelFormat::rgba32Float, width, height);
                Pass params;
                params.transform = viewTransform(p, width, height, v.magnification, 0, 0, 0.1, 4, v.inside, true);
                params.rotation = orientationMatrix(o);
                params.background = {-1, 0, 0, 1};
                run(name(p) + "_data", params, {map, target});
                const std::vector<float4> picture = readFloat(target);
                const auto shown = [&](int c, int r) { return picture[r * static_cast<int>(width) + c].x; };

                const ViewTransform pointer =
                    viewTransform(p, width, height, v.magnification, 0, 0, 0.1, 4, v.inside, false);
                int checked = 0, onMap = 0;
                for (int r = 0; r < height; ++r) {
                    for (int c = 0; c < width; ++c) {
                        const float value = shown(c, r);
                        // 1. The kernel's own transform.
                        const std::optional<Direction> d =
                            pointerDirection(p, params.transform, params.rotation, c + 0.5, r + 0.5);
                        ASSERT_EQ(d.has_value(), value >= 0) << "pixel " << c << ", " << r;
                        if (!d)
                            continue;
                        ++onMap;
                        long pix = -1;
                        ang2pix_nest(nside, d->theta, d->phi, &pix);
                        if (static_cast<float>(pix) != value) {
                            EXPECT_TRUE(nearPixelEdge(nside, *d))
                                << "pixel " << c << ", " << r << " shows " << value << ", chealpix " << pix;
                        }
                        // 2. The screen pointer at the same spot.
                        bool uniform = c > 0 && r > 0 && c + 1 < width && r + 1 < height;
                        uniform = uniform && shown(c - 1, r) == value && shown(c + 1, r) == value &&
                                  shown(c, r - 1) == value && shown(c, r + 1) == value;
                        if (!uniform)
                            continue;
                        const std::optional<Direction> e =
                            pointerDirection(p, pointer, params.rotation, c + 0.5, height - (r + 0.5));
                        ASSERT_TRUE(e.has_value()) << "pixel " << c << ", " << r;
                        ang2pix_nest(nside, e->theta, e->phi, &pix);
                        EXPECT_EQ(static_cast<float>(pix), value) << "pixel " << c << ", " << r;
                        ++checked;
                    }
                }
                EXPECT_GT(onMap, width * height / 4);
                EXPECT_GT(checked, onMap / 3);
            }
        }
    }
}

// An 8-bit target shows the same picture, each number in the red channel.
TEST(ProjectionKernels, EightBitTargetShowsTheSamePixels) {
    const long nside = 4;
    const gpu::TextureRef map =
        makeMapTexture(nside, [](std::uint32_t p) { return float4{p / 255.0f, 0, 0, 1}; });
    const int width = 64, height = 48;
    for (Projection p : allProjections) {
        SCOPED_TRACE(name(p));
        const gpu::TextureRef target = makeTarget(gpu::PixelFormat::rgba8Unorm, width, height);
        Pass params;
        params.transform = viewTransform(p, width, height, 0, 0, 0, 0.1, 4, false, true);
        params.rotation = orientationMatrix(orientations[1]);
        params.background = {0, 0, 1, 1};
        run(name(p) + "_data", params, {map, target});
        std::vector<std::uint8_t> bytes(target->bytesPerImage());
        target->getBytes(bytes.data(), target->bytesPerRow(), gpu::Region::make2D(0, 0, width, height), 0);
        int mismatches = 0, onMap = 0;
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const std::uint8_t* px = &bytes[(r * width + c) * 4];
                const std::optional<Direction> d =
                    pointerDirection(p, params.transform, params.rotation, c + 0.5, r + 0.5);
                ASSERT_EQ(d.has_value(), px[2] == 0) << "pixel " << c << ", " << r;
                if (!d)
                    continue;
                ++onMap;
                long pix = -1;
                ang2pix_nest(nside, d->theta, d->phi, &pix);
                mismatches += px[0] != pix;
            }
        }
        EXPECT_GT(onMap, 0);
        EXPECT_LE(mismatches, onMap / 100);  // only pixels on an edge, if any
    }
}

// The grid pass: background off the figure, an opaque grey figure with a lighter graticule on it.
TEST(ProjectionKernels, GridDrawsTheFigureOnTheBackground) {
    const int width = 120, height = 80;
    for (Projection p : allProjections) {
        SCOPED_TRACE(name(p));
        const gpu::TextureRef target = makeTarget(gpu::PixelFormat::rgba32Float, width, height);
        Pass params;
        params.transform = viewTransform(p, width, height, 0, 0, 0, 0.1, 4, false, true);
        params.rotation = orientationMatrix(orientations[2]);
        params.background = {0.1f, 0.2f, 0.3f, 0.4f};
        run(name(p) + "_grid", params, {target});
        const std::vector<float4> picture = readFloat(target);
        int lines = 0, fill = 0;
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const float4 px = picture[r * width + c];
                if (!pointerDirection(p, params.transform, params.rotation, c + 0.5, r + 0.5)) {
                    EXPECT_EQ(px.x, 0.1f);
                    EXPECT_EQ(px.y, 0.2f);
                    EXPECT_EQ(px.z, 0.3f);
                    EXPECT_EQ(px.w, 0.4f);
                    continue;
                }
                EXPECT_EQ(px.x, px.y);
                EXPECT_EQ(px.y, px.z);
                EXPECT_EQ(px.w, 1.0f);
                (px.x > 0.6f ? lines : fill)++;
            }
        }
        EXPECT_GT(lines, 20);
        EXPECT_GT(fill, lines);
    }
}

// The meridian of longitude 0 (and 180) runs down the middle of the figure, half way between two
// columns of pixel centres. The line must be drawn in every row on it, whatever the projection's scale
// between plane units and radians there (Mollweide's is 2/pi across meridians at the centre).
TEST(ProjectionKernels, GridDrawsTheCentralMeridianInEveryRow) {
    const int width = 240, height = 120;
    for (Projection p : allProjections) {
        SCOPED_TRACE(name(p));
        const gpu::TextureRef target = makeTarget(gpu::PixelFormat::rgba32Float, width, height);
        Pass params;
        params.transform = viewTransform(p, width, height, 0, 0, 0, 0.1, 4, false, true);
        run(name(p) + "_grid", params, {target});
        const std::vector<float4> picture = readFloat(target);
        int rows = 0;
        for (int r = 0; r < height; ++r) {
            const std::optional<Direction> d = pointerDirection(p, params.transform, params.rotation, width / 2, r + 0.5);
            const double latitude = d ? 90 - d->theta * radiansToDegrees : 90;
            if (!d || std::fabs(latitude) > 80)
                continue;
            // Longitude 0, or 180 beyond a pole (Lambert's disc); float rounding aside.
            ASSERT_NEAR(std::fabs(d->phi) > M_PI / 2 ? M_PI - std::fabs(d->phi) : d->phi, 0, 1e-4);
            ++rows;
            const float left = picture[r * width + width / 2 - 1].x, right = picture[r * width + width / 2].x;
            EXPECT_TRUE(left > 0.6f || right > 0.6f) << "no line at latitude " << latitude << " (row " << r << ")";
        }
        EXPECT_GT(rows, 20);
    }
}

// No light (all zero) leaves the map's colours exactly; a full light from the view centre keeps
// the centre's colour and blacks out the hemisphere facing away.
TEST(ProjectionKernels, LightShadesByTheAngleToTheLight) {
    const float4 colour{0.8f, 0.6f, 0.4f, 0.9f};
    const gpu::TextureRef map = makeMapTexture(8, [&](std::uint32_t) { return colour; });
    const int width = 80, height = 40;
    const Projection p = Projection::mollweide;
    const Matrix3 rotation = orientationMatrix(orientations[1]);
    const Vector3 centre{rotation.columns[0].x, rotation.columns[0].y, rotation.columns[0].z};
    struct Case {
        float4 light;
    };
    const Case cases[] = {{{0, 0, 0, 0}}, {{centre.x, centre.y, centre.z, 1}}, {{0, 0, 1, 0.5f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("light w " + std::to_string(c.light.w));
        const gpu::TextureRef target = makeTarget(gpu::PixelFormat::rgba32Float, width, height);
        Pass params;
        params.transform = viewTransform(p, width, height, 0, 0, 0, 0.1, 4, false, true);
        params.rotation = rotation;
        params.light = c.light;
        run("mollweide_data", params, {map, target});
        const std::vector<float4> picture = readFloat(target);
        for (int r = 0; r < height; ++r) {
            for (int col = 0; col < width; ++col) {
                const kernels::float2 q = planePoint(params.transform, col + 0.5, r + 0.5);
                const Vector3 u = apply(rotation, inverse(p, q.x, q.y));
                if (isOffMap(u))
                    continue;
                const float4 px = picture[r * width + col];
                const double cosAngle = u.x * c.light.x + u.y * c.light.y + u.z * c.light.z;
                const double f = 1 - c.light.w + c.light.w * std::max(cosAngle, 0.0);
                EXPECT_NEAR(px.x, colour.x * f, 1e-6);
                EXPECT_NEAR(px.y, colour.y * f, 1e-6);
                EXPECT_NEAR(px.z, colour.z * f, 1e-6);
                EXPECT_EQ(px.w, colour.w);
                if (c.light.w == 0) {
                    EXPECT_EQ(px.x, colour.x);
                    EXPECT_EQ(px.z, colour.z);
                }
            }
        }
        if (c.light.w == 1) {
            const float4 middle = picture[(height / 2) * width + width / 2];
            EXPECT_NEAR(middle.x, colour.x, 3e-3);  // half a pixel off the centre
            const float4 edge = picture[(height / 2) * width + 5];  // near longitude -180 from the centre
            EXPECT_EQ(edge.x, 0.0f);
        }
    }
}

// The picture, byte for byte, against the plain per-pixel chain of the shared formulas
// (plane point, inverse, rotation, HEALPix face, texel, light) run here pixel by pixel: whatever
// shortcuts a pass takes (pixels it knows to be off the figure, terms it keeps per row or column,
// texels it copies), the background off the figure, the figure's edge and every pixel on it stay
// as that chain draws them. Views: the whole figure, zoomed and shifted so that the edge crosses
// the target at odd places, seen from inside, and a transform with shear (not aligned with the
// target's axes); 8-bit and float textures; unlit and lit.
TEST(ProjectionKernels, PassesDrawWhatThePlainChainDraws) {
    namespace k = kernels;
    const std::uint32_t nside = 16;
    const auto hash = [](std::uint32_t p) {
        const std::uint32_t h = p * 2654435761u;
        return float4{(h & 0xff) / 255.0f, ((h >> 8) & 0xff) / 255.0f, ((h >> 16) & 0xff) / 255.0f, 1};
    };
    const std::uint64_t width = 101, height = 67;  // threadgroups end inside the target
    struct View {
        const char* name;
        double magnification, shiftX, shiftY;
        bool inside, sheared;
    };
    const View views[] = {{"whole", 0, 0, 0, false, false},
                          {"zoomed", 1.3, 37.5, -21.25, false, false},
                          {"inside", 0.4, -11, 5, true, false},
                          {"sheared", 0, 0, 0, false, true}};
    const float4 lights[] = {{0, 0, 0, 0}, {0.6f, 0.0f, 0.8f, 0.7f}};
    for (const gpu::PixelFormat format : {gpu::PixelFormat::rgba8Unorm, gpu::PixelFormat::rgba32Float}) {
        gpu::TextureDescriptor md;
        md.textureType = gpu::TextureType::type2DArray;
        md.pixelFormat = format;
        md.width = md.height = nside;
        md.arrayLength = 12;
        const gpu::TextureRef map = device()->newTextureWithDescriptor(md);
        for (std::uint32_t f = 0; f < 12; ++f)
            for (std::uint32_t y = 0; y < nside; ++y)
                for (std::uint32_t x = 0; x < nside; ++x)
                    k::write_texel(map.get(), hash(f * nside * nside + kernels::xy2nest_in_face(x, y)), x, y, f);
        for (Projection p : allProjections) {
            for (const View& v : views) {
                for (const float4& light : lights) {
                    for (const char* pass : {"_data", "_grid"}) {
                        const bool withMap = pass == std::string("_data");
                        SCOPED_TRACE(name(p) + pass + " " + v.name + (light.w > 0 ? " lit" : "") +
                                     (format == gpu::PixelFormat::rgba8Unorm ? " 8-bit" : " float"));
                        Pass params;
                        params.transform =
                            viewTransform(p, width, height, v.magnification, v.shiftX, v.shiftY, 0.1, 4, v.inside, true);
                        if (v.sheared) {
                            params.transform.columns[0].y = 0.3f * params.transform.columns[0].x;
                            params.transform.columns[1].x = -0.2f * params.transform.columns[1].y;
                        }
                        params.rotation = orientationMatrix(orientations[1]);
                        params.background = {0.25f, 0.5f, 0.75f, 1};
                        params.light = light;
                        const gpu::TextureRef target = makeTarget(format, width, height);
                        run(name(p) + pass, params, withMap ? std::vector{map, target} : std::vector{target});

                        const gpu::TextureRef expected = makeTarget(format, width, height);
                        const double halfwidth = 0.75 * std::fabs(params.transform.columns[0].x) *
                                                 k::centre_radians_per_plane_unit(static_cast<int>(p));
                        for (std::uint32_t r = 0; r < height; ++r) {
                            for (std::uint32_t c = 0; c < width; ++c) {
                                const k::float2 q = k::apply_view_transform(&params.transform, c + 0.5f, r + 0.5f);
                                const k::float3 d = k::rotate(
                                    &params.rotation, k::inverse_projection(static_cast<int>(p), q.x, q.y));
                                const bool on = !k::is_off_map(d) && std::isfinite(d.x + d.y + d.z);
                                float4 colour = params.background;
                                if (on && withMap) {
                                    const k::face_xy f = k::healpix_face_xy(d, nside);
                                    colour = k::shade(k::read_texel(map.get(), f.x, f.y, f.face), d, light);
                                } else if (on) {
                                    colour = k::shade(k::graticule_colour(d, halfwidth), d, light);
                                }
                                k::write_texel(expected.get(), colour, c, r, 0);
                            }
                        }
                        std::vector<std::uint8_t> got(target->bytesPerImage()), want(got.size());
                        target->getBytes(got.data(), target->bytesPerRow(), gpu::Region::make2D(0, 0, width, height), 0);
                        expected->getBytes(want.data(), expected->bytesPerRow(), gpu::Region::make2D(0, 0, width, height),
                                           0);
                        const std::size_t texel = target->bytesPerTexel();
                        int differ = 0, first = -1;
                        for (std::size_t i = 0; i < got.size(); i += texel) {
                            if (std::memcmp(&got[i], &want[i], texel) != 0) {
                                first = first < 0 ? static_cast<int>(i / texel) : first;
                                ++differ;
                            }
                        }
                        EXPECT_EQ(differ, 0) << "first at column " << first % width << ", row " << first / width;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace orbelle::render
