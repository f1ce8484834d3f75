// A frame of each projection ("_data" into 1920 x 1080 RGBA8 from an nside-2048 RGBA8 map texture,
// unlit) against two plain loops over the whole target, measured in the same run:
//  - Healpix_cxx: per pixel the projection's inverse in plain double-precision maths (below) and
//    the rotation, vec2pix on the figure, the colour gathered from a NESTED RGBA8 array and
//    written; OpenMP over rows on every core;
//  - chealpix: the CPU pointer chain and ang2pix_nest, oneTBB over rows.
// Then each projection's memory floor: the bytes the frame writes plus the distinct 64-byte lines
// of the map texture it reads, over the bandwidth of a parallel memcpy (bytes read plus written
// per second) measured here too. Last, a spin: 60 frames of a turning view at 60 frames a second,
// and the cores they keep busy (process CPU time over wall time).
// Times are medians. The first argument sets another nside; a second, "kernels", times the frames only.
#include "render/MetalKernel.h"
#include "render/ProjectionGeometry.h"
#include "render/kernels/healpix.h"

#include <chealpix.h>
#include <healpix_base.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace orbelle;
using render::Projection;
using kernels::float4;

namespace {

// Has to be a power of two, since the NESTED numbering exists only for those.
std::uint32_t nside = 2048;  // the first argument changes it
constexpr std::uint32_t width = 1920, height = 1080;

std::uint32_t colourOf(std::uint64_t pixel) {
    const std::uint32_t h = static_cast<std::uint32_t>(pixel * 2654435761u);
    return (h & 0x00ffffffu) | 0xff000000u;  // R, G, B in the low bytes, opaque
}

template <typename F>
double medianMilliseconds(int repeats, F f) {
    f();  // warm-up
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The inverses as a plain program would write them, with the C library's functions: plane point ->
// view vector (x the view centre, y right, z up), false off the figure.
bool plainInverse(Projection p, double x, double y, double v[3]) {
    const double pi = 3.141592653589793;
    switch (p) {
        case Projection::mollweide: {
            if (std::fabs(y) > 1)
                return false;
            const double c = std::sqrt(1 - y * y), t = std::asin(y);
            const double l = c > 0 ? x * pi / (2 * c) : 0;
            if (std::fabs(l) > pi || (c == 0 && x != 0))
                return false;
            const double z = std::clamp((2 * t + std::sin(2 * t)) / pi, -1.0, 1.0), s = std::sqrt(1 - z * z);
            v[0] = s * std::cos(l), v[1] = s * std::sin(l), v[2] = z;
            return true;
        }
        case Projection::hammer: {
            const double q = x * x / 4 + y * y;
            if (q > 2)
                return false;
            const double z = std::sqrt(1 - q / 4);
            const double l = 2 * std::atan2(z * x, 2 * (2 * z * z - 1)), b = std::asin(std::clamp(z * y, -1.0, 1.0));
            v[0] = std::cos(b) * std::cos(l), v[1] = std::cos(b) * std::sin(l), v[2] = std::sin(b);
            return true;
        }
        case Projection::lambert: {
            const double k = 1 - (x * x + y * y) / 4;
            if (k < 0)
                return false;
            const double r = std::sqrt(k);
            v[0] = 2 * k - 1, v[1] = x * r, v[2] = y * r;
            return true;
        }
        case Projection::isometric: {
            const double d = 1 - (x * x + y * y);
            if (d < 0)
                return false;
            v[0] = std::sqrt(d), v[1] = x, v[2] = y;
            return true;
        }
        case Projection::gnomonic: {
            const double n = std::sqrt(1 + x * x + y * y);
            v[0] = 1 / n, v[1] = x / n, v[2] = y / n;
            return true;
        }
        case Projection::mercator:
        case Projection::cylindrical: {
            const double b = p == Projection::mercator ? std::atan(std::sinh(y)) : y;
            if (std::fabs(x) > pi || std::fabs(b) > pi / 2)
                return false;
            v[0] = std::cos(b) * std::cos(x), v[1] = std::cos(b) * std::sin(x), v[2] = std::sin(b);
            return true;
        }
        case Projection::werner: {
            const double yp = y - 1.111983413, rho = std::hypot(x, yp);
            const double l = rho > 0 ? std::atan2(x, -yp) * rho / std::sin(rho) : 0;
            if (rho > pi || std::fabs(l) > pi)
                return false;
            v[0] = std::sin(rho) * std::cos(l), v[1] = std::sin(rho) * std::sin(l), v[2] = std::cos(rho);
            return true;
        }
    }
    return false;
}

std::size_t differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        nside = static_cast<std::uint32_t>(std::stoul(argv[1]));
    const bool kernelsOnly = argc > 2 && std::string(argv[2]) == "kernels";
    gpu::DeviceRef device = gpu::Device::systemDefault();
    const std::uint64_t npix = 12ull * nside * nside;

    // The map texture (RGBA8, as the colour pass writes it) and the NESTED colour array hold the same colours.
    gpu::TextureDescriptor d;
    d.textureType = gpu::TextureType::type2DArray;
    d.pixelFormat = gpu::PixelFormat::rgba8Unorm;
    d.width = d.height = nside;
    d.arrayLength = 12;
    gpu::TextureRef map = device->newTextureWithDescriptor(d);
    std::vector<std::uint32_t> colours(npix);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, 12 * nside), [&](const tbb::blocked_range<std::uint32_t>& r) {
        for (std::uint32_t row = r.begin(); row != r.end(); ++row) {
            const std::uint32_t face = row / nside, y = row % nside;
            for (std::uint32_t x = 0; x < nside; ++x) {
                const std::uint64_t p = std::uint64_t(face) * nside * nside + kernels::xy2nest_in_face(x, y);
                colours[p] = colourOf(p);
                std::memcpy(map->texelPointer(x, y, face), &colours[p], 4);
            }
        }
    });

    gpu::TextureRef target =
        device->newTextureWithDescriptor(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::rgba8Unorm, width, height, false));
    const std::size_t pixels = std::size_t(width) * height;
    std::vector<std::uint32_t> kernelPicture(pixels), hpxPicture(pixels), chealpixPicture(pixels);
    gpu::CommandQueueRef queue = device->newCommandQueue();

    const render::Matrix3 rotation =
        render::rotationMatrix(35 * render::degreesToRadians, 120 * render::degreesToRadians, -30 * render::degreesToRadians);
    const float4 background{0.2f, 0.2f, 0.2f, 1};
    const std::uint32_t backgroundWord = 0xff333333u;  // (0.2, 0.2, 0.2, 1) in RGBA8
    const float4 light{0, 0, 0, 0};
    const std::vector<Projection> projections = {Projection::mollweide, Projection::hammer,   Projection::lambert,
                                                 Projection::isometric, Projection::gnomonic, Projection::mercator,
                                                 Projection::cylindrical, Projection::werner};

    const auto buffersFor = [&](const render::ViewTransform& t, const render::Matrix3& r) {
        return std::vector<gpu::BufferRef>{
            device->newBufferWithBytes(&t, sizeof t), device->newBufferWithBytes(&r, sizeof r),
            device->newBufferWithBytes(&background, sizeof background), device->newBufferWithBytes(&light, sizeof light)};
    };
    const auto frame = [&](const render::MetalKernel& kernel, const std::vector<gpu::BufferRef>& buffers) {
        gpu::CommandBufferRef cb = queue->commandBuffer();
        kernel.encode(cb, buffers, {map, target});
        cb->commit();
        cb->waitUntilCompleted();
    };

    if (kernelsOnly) {
        for (Projection p : projections) {
            const std::string name = std::string(data::caseName(p));
            const render::MetalKernel kernel(name + "_data");
            const std::vector<gpu::BufferRef> buffers =
                buffersFor(render::viewTransform(p, width, height, 0, 0, 0, 0.1, 4, false, true), rotation);
            const double cpu0 = cpuSeconds();
            const double ms = medianMilliseconds(31, [&] { frame(kernel, buffers); });
            std::printf("%-12s %9.2f ms %9.2f core-ms\n", name.c_str(), ms, (cpuSeconds() - cpu0) * 1e3 / 32);
        }
        return 0;
    }

    // The spin first, before OpenMP's threads exist (they would keep spinning after their loops).
    // Each frame turns the view by one degree of longitude and is encoded at its tick, as the map
    // view does while spinning.
    std::printf("spin at 60 fps, 1920x1080, 60 frames (cores = process CPU time / wall time):\n");
    std::printf("%-12s %8s %10s\n", "projection", "cores", "frame ms");
    for (Projection p : projections) {
        const std::string name = std::string(data::caseName(p));
        const render::MetalKernel kernel(name + "_data");
        const render::ViewTransform t = render::viewTransform(p, width, height, 0, 0, 0, 0.1, 4, false, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = cpuSeconds();
        double busy = 0;
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * i));
            const render::Matrix3 r = render::rotationMatrix(20 * render::degreesToRadians,
                                                             i * render::degreesToRadians, 0);
            const auto f0 = std::chrono::steady_clock::now();
            frame(kernel, buffersFor(t, r));
            busy += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count();
        }
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * 60));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-12s %8.2f %10.2f\n", name.c_str(), (cpuSeconds() - cpu0) / wall, busy / 60);
    }

    // What one empty pass costs the device (encode, commit, wait) on a 1 x 1 target.
    {
        gpu::TextureRef tiny =
            device->newTextureWithDescriptor(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::rgba8Unorm, 1, 1, false));
        const render::MetalKernel kernel("mollweide_data");
        const std::vector<gpu::BufferRef> buffers =
            buffersFor(render::viewTransform(Projection::mollweide, 1, 1, 0, 0, 0, 0.1, 4, false, true), rotation);
        const double ms = medianMilliseconds(200, [&] {
            gpu::CommandBufferRef cb = queue->commandBuffer();
            kernel.encode(cb, buffers, {map, tiny});
            cb->commit();
            cb->waitUntilCompleted();
        });
        std::printf("one pass on a 1x1 target: %.3f ms\n", ms);
    }

    // Memory bandwidth: a parallel memcpy of 256 MB, counted as the bytes read plus those written.
    const std::size_t copyBytes = std::size_t(256) << 20;
    std::vector<std::uint8_t> from(copyBytes, 1), to(copyBytes, 0);
    const std::size_t chunk = std::size_t(1) << 20;
    const double copyMs = medianMilliseconds(9, [&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, copyBytes / chunk), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t c = r.begin(); c != r.end(); ++c)
                std::memcpy(&to[c * chunk], &from[c * chunk], chunk);
        });
    });
    const double bandwidth = 2.0 * copyBytes / (copyMs * 1e-3);  // bytes per second
    std::printf("parallel memcpy: %.1f GB/s (read + write)\n", bandwidth * 1e-9);

    const T_Healpix_Base<int64> base(static_cast<int64>(nside), NEST, SET_NSIDE);
    std::printf("threads: OpenMP %d, oneTBB and the device use every core\n", omp_get_max_threads());
    std::printf("%-12s %9s %9s %8s %9s %9s %8s %9s %8s %9s %8s %9s %9s\n", "projection", "kernel ms", "hpx ms",
                "hpx/k", "k core-ms", "hpx c-ms", "c hpx/k", "chpx ms", "chpx/k", "floor ms", "k/floor", "diff hpx",
                "diff chpx");
    for (Projection p : projections) {
        const std::string name = std::string(data::caseName(p));
        const render::ViewTransform t = render::viewTransform(p, width, height, 0, 0, 0, 0.1, 4, false, true);
        const render::MetalKernel kernel(name + "_data");
        const std::vector<gpu::BufferRef> buffers = buffersFor(t, rotation);

        // Besides the wall times, the CPU time of each loop per frame (core-ms), which a machine
        // busy with other work inflates less.
        double cpu0 = cpuSeconds();
        const double kernelMs = medianMilliseconds(21, [&] { frame(kernel, buffers); });
        const double kernelCoreMs = (cpuSeconds() - cpu0) * 1e3 / 22;
        target->getBytes(kernelPicture.data(), target->bytesPerRow(), gpu::Region::make2D(0, 0, width, height), 0);

        cpu0 = cpuSeconds();
        const double hpxMs = medianMilliseconds(11, [&] {
#pragma omp parallel for schedule(dynamic, 1)
            for (std::uint32_t row = 0; row < height; ++row) {
                const double y = t.columns[1].y * (row + 0.5) + t.columns[2].y;
                for (std::uint32_t col = 0; col < width; ++col) {
                    const double x = t.columns[0].x * (col + 0.5) + t.columns[2].x;
                    double v[3];
                    std::uint32_t c = backgroundWord;
                    if (plainInverse(p, x, y, v)) {
                        const auto& m = rotation.columns;
                        const vec3 sky(m[0].x * v[0] + m[1].x * v[1] + m[2].x * v[2],
                                       m[0].y * v[0] + m[1].y * v[1] + m[2].y * v[2],
                                       m[0].z * v[0] + m[1].z * v[1] + m[2].z * v[2]);
                        c = colours[static_cast<std::size_t>(base.vec2pix(sky))];
                    }
                    hpxPicture[std::size_t(row) * width + col] = c;
                }
            }
        });

        const double hpxCoreMs = (cpuSeconds() - cpu0) * 1e3 / 12;

        const double chealpixMs = medianMilliseconds(5, [&] {
            tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, height), [&](const tbb::blocked_range<std::uint32_t>& r) {
                for (std::uint32_t row = r.begin(); row != r.end(); ++row) {
                    for (std::uint32_t col = 0; col < width; ++col) {
                        std::uint32_t c = backgroundWord;
                        const auto direction = render::pointerDirection(p, t, rotation, col + 0.5, row + 0.5);
                        if (direction) {
                            long pixel = 0;
                            ang2pix_nest(nside, direction->theta, direction->phi, &pixel);
                            c = colours[static_cast<std::size_t>(pixel)];
                        }
                        chealpixPicture[std::size_t(row) * width + col] = c;
                    }
                }
            });
        });

        // The distinct 64-byte lines of the texture the frame reads: those of the texels the
        // kernels' own chain picks (plane point, inverse, rotation, HEALPix face).
        std::vector<bool> lines(npix * 4 / 64 + 1);
        std::size_t lineCount = 0;
        for (std::uint32_t row = 0; row < height; ++row) {
            for (std::uint32_t col = 0; col < width; ++col) {
                const kernels::float2 q = render::planePoint(t, col + 0.5, row + 0.5);
                const render::Vector3 v = render::apply(rotation, render::inverse(p, q.x, q.y));
                if (render::isOffMap(v))
                    continue;
                const kernels::face_xy f = kernels::healpix_face_xy(v, nside);
                const std::size_t line = ((std::size_t(f.face) * nside + f.y) * nside + f.x) * 4 / 64;
                if (!lines[line]) {
                    lines[line] = true;
                    ++lineCount;
                }
            }
        }
        const double floorMs = (pixels * 4.0 + lineCount * 64.0) / bandwidth * 1e3;

        std::printf("%-12s %9.2f %9.2f %7.2fx %9.1f %9.1f %7.2fx %9.2f %7.1fx %9.3f %7.2fx %9zu %9zu\n", name.c_str(),
                    kernelMs, hpxMs, hpxMs / kernelMs, kernelCoreMs, hpxCoreMs, hpxCoreMs / kernelCoreMs, chealpixMs,
                    chealpixMs / kernelMs, floorMs, kernelMs / floorMs, differing(kernelPicture, hpxPicture),
                    differing(kernelPicture, chealpixPicture));
    }
    return 0;
}
