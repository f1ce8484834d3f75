// The orbelle executable: one application value, its first window, and the
// files named on the command line opened in it as if dropped on it.
#include "app/window/ContentView.h"
#include "app/application/OrbelleApp.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

#include <chrono>
#include <memory>
#include <utility>

namespace {

// ORBELLE_BENCH_LOG=path, for the application benchmark (bench/bench_app.cpp) only:
// appends "map <t>" when the first window first has a map to show (its colours are
// written and a frame is asked for) and "analysis <t>" each time all of its scheduled
// analyses have completed, followed by "K/M-sampled <t>": K of its M maps have samples; t is steady_clock (CLOCK_MONOTONIC) in seconds. Unset: nothing.
void installBenchLog(orbelle::app::ContentView* window) {
    const QString path = qEnvironmentVariable("ORBELLE_BENCH_LOG");
    if (path.isEmpty() || !window)
        return;
    auto seen = std::make_shared<std::pair<bool, bool>>(false, false);  // a map; analyses under way
    QObject::connect(window, &orbelle::app::ContentView::updated, window, [window, path, seen] {
        const auto log = [&path](const QByteArray& event) {
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            QFile file(path);
            if (file.open(QIODevice::Append | QIODevice::Text))
                file.write(QByteArray(event) + ' ' + QByteArray::number(t, 'f', 6) + '\n');
        };
        if (window->state().map && !seen->first) {
            seen->first = true;
            log("map");
        }
        if (window->state().scheduled >= 1)
            seen->second = true;
        else if (std::exchange(seen->second, false)) {
            log("analysis");
            std::size_t sampled = 0;
            for (const orbelle::data::MapData& entry : window->state().loaded)
                sampled += entry.map && entry.map->cdf() ? 1 : 0;
            log(QByteArray::number(qulonglong(sampled)) + '/' + QByteArray::number(qulonglong(window->state().loaded.size())) +
                "-sampled");
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orbelle"));
    QApplication::setDesktopFileName(QStringLiteral("orbelle"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    orbelle::app::OrbelleApp orbelle;
    QStringList files = QApplication::arguments();
    files.removeFirst();
    orbelle.launch(files);
    if (!orbelle.windows().empty())
        installBenchLog(orbelle.windows().front());
    return QApplication::exec();
}
