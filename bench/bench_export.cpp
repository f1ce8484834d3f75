// Export of an nside-2048 map at width 1920 with oversampling 2, the colour bar and the
// labels: from the request (ContentView::exportPNG with a path) to the written file, and
// its three stages (render with the Lanczos scale, PNG encoding, write), against healpy's
// mollview + savefig of the same map at 1920 pixels (healpy_export.py, run by python3 as
// a subprocess; ORBELLE_PYTHON names another interpreter). The encoding alone is set
// against Qt's PNG writer at its defaults (libpng, zlib level 6, one thread), on all
// cores and on one. Medians of N.
#include "app/window/ContentView.h"
#include "app/export/ExportPicture.h"
#include "app/files/FileServices.h"
#include "app/export/ReplacingWrite.h"
#include "app/export/PngEncoding.h"
#include "bench/Timing.h"
#include "gpu/Device.h"

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#pragma push_macro("emit")  // a oneTBB member's name, a macro in Qt
#undef emit
#include <tbb/task_arena.h>
#pragma pop_macro("emit")

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace orbelle;
using bench::medianSeconds;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// healpy's median seconds for the drawing and the save, or a negative value when the
// peer cannot run.
double healpySeconds(const QString& png, int runs) {
    const char* python = std::getenv("ORBELLE_PYTHON");
    const std::string command = std::string(python ? python : "/usr/bin/python3") + " '" ORBELLE_BENCH_DIR
                                "/healpy_export.py' '" + png.toStdString() + "' " + std::to_string(runs);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double seconds = -1;
    int width = 0;
    char line[256];
    while (std::fgets(line, sizeof line, pipe))
        std::sscanf(line, "median %lf runs %*d width %d", &seconds, &width);
    if (pclose(pipe) != 0 || width != 1920)
        return -1;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir dir;
    setenv("ORBELLE_SETTINGS_FILE", dir.filePath("settings.ini").toLocal8Bit().constData(), 1);
    QApplication application(argc, argv);

    const std::int64_t nside = 2048, npix = 12 * nside * nside;
    data::FloatBlock block(new float[npix]);
    for (std::int64_t p = 0; p < npix; ++p)
        block[p] = float(std::sin(double(p) * 1e-5));
    auto map = std::make_shared<data::CpuMap>(nside, std::move(block), -1, 1);

    app::ContentView view(std::make_shared<app::SharedFlag>(), std::make_shared<app::SharedFlag>());
    view.show();
    settle();
    data::MapData m;
    m.id = map->id();
    m.file = "bench.fits";
    m.name = "I_STOKES";
    m.unit = "K";
    m.map = map;
    view.write().loaded = {m};
    view.write().selected = map->id();
    view.write().colorbar = true;
    view.write().width = 1920;
    view.write().oversampling = 2;
    view.write().withDatarange = true;
    view.write().withAnnotation = true;
    view.flushUpdates();
    settle();
    view.flushUpdates();
    gpu::Device::systemDefault()->waitUntilIdle();
    if (!view.state().mapview || !view.state().barview) {
        std::fprintf(stderr, "no map or bar view\n");
        return 1;
    }

    const std::string path = dir.filePath("export.png").toStdString();
    const int runs = 7;
    const double total = medianSeconds(runs, [&] { view.exportPNG(path); });
    gpu::TextureRef picture;
    const double render = medianSeconds(runs, [&] { picture = view.renderExportTexture(); });
    std::optional<QByteArray> bytes;
    const double encode = medianSeconds(runs, [&] { bytes = app::pngData(*picture); });
    const double write = medianSeconds(runs, [&] { app::writeFileReplacing(path, *bytes); });
    if (!bytes) {
        std::fprintf(stderr, "no PNG\n");
        return 1;
    }

    // The same rows, top row first, as Qt's writer takes them.
    const int width = int(picture->width()), height = int(picture->height());
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        picture->getBytes(image.scanLine(height - 1 - y), picture->bytesPerRow(),
                          gpu::Region::make2D(0, std::uint64_t(y), std::uint64_t(width), 1), 0);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    QByteArray qtBytes;
    const double qtEncode = medianSeconds(runs, [&] {
        qtBytes.clear();
        QBuffer buffer(&qtBytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(image);
    });
    const auto* top = reinterpret_cast<const std::uint8_t*>(picture->texelPointer(0, std::uint64_t(height - 1), 0));
    double oneCore = 0;
    tbb::task_arena(1).execute([&] {
        oneCore = medianSeconds(runs, [&] {
            app::encodePngRgba8(top, -std::ptrdiff_t(picture->bytesPerRow()), picture->width(), picture->height());
        });
    });
    const double healpy = healpySeconds(dir.filePath("healpy.png"), runs);

    std::printf("export nside %lld at 1920 x2, bar and labels: %dx%d PNG, %.2f MB (Qt's writer %.2f MB, ratio %.3f)\n",
                static_cast<long long>(nside), width, height, double(bytes->size()) / 1e6, double(qtBytes.size()) / 1e6,
                double(bytes->size()) / double(qtBytes.size()));
    std::printf("  request to written file  %8.1f ms (median of %d)\n", total * 1e3, runs);
    std::printf("    render (map, bar, labels, Lanczos)  %8.1f ms\n", render * 1e3);
    std::printf("    PNG encoding                        %8.1f ms\n", encode * 1e3);
    std::printf("    write (temporary file, rename)      %8.1f ms\n", write * 1e3);
    if (healpy > 0)
        std::printf("  healpy mollview + savefig 1920 px  %8.1f ms   export/healpy %.3f\n", healpy * 1e3, total / healpy);
    else
        std::printf("  healpy mollview + savefig: the peer did not run\n");
    std::printf("  PNG encoding, Qt's writer (zlib 6, one thread)  %8.1f ms\n", qtEncode * 1e3);
    std::printf("    encoding/Qt: all cores %.3f, one core %.3f (%d cores)\n", encode / qtEncode, oneCore / qtEncode,
                tbb::this_task_arena::max_concurrency());
    return 0;
}
