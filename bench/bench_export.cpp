// Export of an nside-2048 map at width 1920 with oversampling 2, the colour bar and the
// labels: from the request (ContentView::exportPNG with a path) to the written file, and
// its three stages (render with the Lanczos scale, PNG encoding, write). Best of N.
#include "app/ContentView.h"
#include "app/ExportPicture.h"
#include "app/FileServices.h"
#include "bench/Timing.h"
#include "gpu/Device.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace orbelle;
using bench::bestSeconds;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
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
    const int runs = 5;
    const double total = bestSeconds(runs, [&] { view.exportPNG(path); });
    gpu::TextureRef picture;
    const double render = bestSeconds(runs, [&] { picture = view.renderExportTexture(); });
    std::optional<QByteArray> bytes;
    const double encode = bestSeconds(runs, [&] { bytes = app::pngData(*picture); });
    const double write = bestSeconds(runs, [&] { app::writeFileReplacing(path, *bytes); });
    std::printf("export nside %lld at 1920 x2, bar and labels: %lux%lu PNG, %.1f MB\n",
                static_cast<long long>(nside), static_cast<unsigned long>(picture->width()),
                static_cast<unsigned long>(picture->height()), double(QFileInfo(QString::fromStdString(path)).size()) / 1e6);
    std::printf("  request to written file  %8.1f ms (best of %d)\n", total * 1e3, runs);
    std::printf("    render (map, bar, labels, Lanczos)  %8.1f ms\n", render * 1e3);
    std::printf("    PNG encoding                        %8.1f ms\n", encode * 1e3);
    std::printf("    write (temporary file, rename)      %8.1f ms\n", write * 1e3);
    return 0;
}
