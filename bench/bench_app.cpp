// bench_app: the application itself, started with an I, Q, U map on its command line:
// (a) start to the first frame on screen that shows the map, (b) start to the end of
// the analysis of all maps, each against the time to read the file's bytes (warm page
// cache), and (c) the application's CPU use while the still map is shown.
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_app [--file FILE] [--nside N] [--runs R] [--still S] [--app PROGRAM]
// Without --file an nside-2048 sample (or --nside N) is written to a temporary directory
// first and removed at the end. The first frame is seen by grabbing the screen in a loop
// (the figure filled with colour); the app's own ORBELLE_BENCH_LOG lines (app/main.cpp)
// give the moment its state held the map and the end of the analysis.
#include "tests/e2e/AppProcess.h"
#include "tests/e2e/ScreenProbe.h"
#include "tools/SampleMap.h"

#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifndef ORBELLE_APP_PATH
#error "ORBELLE_APP_PATH must name the orbelle executable"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// Reads the whole file into a fresh buffer; returns the bytes read.
std::size_t readBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    struct stat st {};
    fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<char[]> buffer(new char[size]);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer.get() + done, size - done);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return done;
}

bool parse(std::string_view text, long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The time of the first "<event> <t>" line of the app's log, or a negative number.
double logged(const QString& path, const char* event) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        if (fields.size() == 2 && fields[0] == event)
            return fields[1].toDouble();
    }
    return -1;
}

// A map is on screen when at least an eighth of the screen is coloured (the figure
// covers about a quarter of it; window, grid and text are grey, a list highlight small).
bool mapOnScreen(const QImage& image) {
    if (image.isNull())
        return false;
    long long coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
            const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
            coloured += hi - lo > 16 ? 1 : 0;
        }
    }
    return coloured * 8 >= static_cast<long long>(image.width()) * image.height();
}

// VmHWM of /proc/<pid>/status in bytes, or a negative number.
double peakResident(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // /proc files report no size: read them whole rather than up to an end.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.simplified();
        if (line.startsWith("VmHWM:"))
            return line.split(' ').value(1).toDouble() * 1024;
    }
    return -1;
}

// "K/M" of the app's first "K/M-sampled <t>" line, or "?".
std::string sampledMaps(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return "?";
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        if (fields.size() == 2 && fields[0].endsWith("-sampled"))
            return fields[0].chopped(8).toStdString();
    }
    return "?";
}

struct Run {
    double frame = -1;     // first grab showing the map, from the start
    double state = -1;     // the app's state held the map
    double analysis = -1;  // all analyses done
    double stillCpu = -1;  // CPU seconds per second of a still map
    double grabEvery = 0;  // mean time between grabs while waiting for the frame
    double peak = -1;      // the app's peak resident memory at the end of the analysis, bytes
    std::string sampled;   // "K/M": K of the M maps have their samples
    bool clean = false;
};

Run runOnce(const QString& program, const std::string& file, const std::filesystem::path& scratch, int index,
            double still) {
    Run run;
    const QString log = QString::fromStdString((scratch / ("log-" + std::to_string(index) + ".txt")).string());
    QFile::remove(log);
    const double start = now();
    orbelle::e2e::AppProcess app(program, {QString::fromStdString(file)},
                                 QString::fromStdString(scratch.string()), {QStringLiteral("ORBELLE_BENCH_LOG=") + log});
    if (!app.started())
        return run;

    int grabs = 0;
    const bool shown = app.waitUntil(
        [&] {
            const double t = now();
            ++grabs;
            if (!mapOnScreen(orbelle::e2e::grabScreen()))
                return false;
            run.frame = t - start;  // the grab began after the frame was on screen
            return true;
        },
        300s, 0ms);
    if (shown && grabs > 0)
        run.grabEvery = run.frame / grabs;
    const bool analysed = shown && app.waitUntil([&] { return logged(log, "analysis") >= 0; }, 600s, 20ms);
    if (logged(log, "map") >= 0)
        run.state = logged(log, "map") - start;
    if (analysed) {
        run.analysis = logged(log, "analysis") - start;
        run.peak = peakResident(app.pid());
        run.sampled = sampledMaps(log);
    }

    if (analysed) {
        app.waitUntil([] { return false; }, 500ms);  // the last frame and repaint settle
        const double cpu0 = app.cpuSeconds();
        const double t0 = now();
        app.waitUntil([] { return false; }, std::chrono::milliseconds(static_cast<long long>(still * 1000)), 100ms);
        const double cpu1 = app.cpuSeconds();
        if (cpu0 >= 0 && cpu1 >= 0)
            run.stillCpu = (cpu1 - cpu0) / (now() - t0);
    }
    app.closeWindows(30s);
    run.clean = app.exitedCleanly();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    QString program = QStringLiteral(ORBELLE_APP_PATH);  // --app: another build of it, to compare
    long long nside = 2048;
    long long runs = 3;
    long long still = 3;
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::string_view option = argv[k];
        if (option == "--file")
            file = argv[k + 1];
        else if (option == "--nside" && parse(argv[k + 1], nside))
            continue;
        else if (option == "--runs" && parse(argv[k + 1], runs))
            continue;
        else if (option == "--app")
            program = QString::fromLocal8Bit(argv[k + 1]);
        else if (option == "--still" && parse(argv[k + 1], still))
            continue;
        else {
            std::fputs("usage: bench_app [--file FILE] [--nside N] [--runs R] [--still S] [--app PROGRAM]\n", stderr);
            return 2;
        }
    }
    runs = std::max(runs, 1LL);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("bench_app: needs an X display; run it under xvfb-run -a -s \"-screen 0 1600x1000x24\"\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);

    std::string pattern = (std::filesystem::temp_directory_path() / "orbelle-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return 1;
    const std::filesystem::path scratch = pattern;
    if (file.empty()) {
        file = (scratch / ("sample-nside" + std::to_string(nside) + ".fits")).string();
        const double start = now();
        const std::string error = orbelle::tools::writeSampleMap(file, nside, 1);
        if (!error.empty()) {
            std::fprintf(stderr, "bench_app: %s\n", error.c_str());
            std::filesystem::remove_all(scratch);
            return 1;
        }
        std::printf("generated %s in %.2f s\n", file.c_str(), now() - start);
    }

    const std::size_t bytes = readBytes(file);  // warm-up: the file in the page cache
    if (bytes == 0) {
        std::fprintf(stderr, "bench_app: cannot read %s\n", file.c_str());
        std::filesystem::remove_all(scratch);
        return 1;
    }
    double read = 1e30;
    for (int i = 0; i < 3; ++i) {
        const double start = now();
        readBytes(file);
        read = std::min(read, now() - start);
    }
    std::printf("file:        %s (%.1f MB)\n", file.c_str(), double(bytes) / 1e6);
    std::printf("read bytes:  %.3f s (best of 3)\n\n", read);
    std::printf("run  first frame (x read)  state had map  analysis done (x read)  still CPU  clean exit  grab every"
                "  peak memory (x file)  maps with samples\n");

    std::vector<Run> results;
    for (long long i = 0; i < runs; ++i) {
        const Run r = runOnce(program, file, scratch, static_cast<int>(i), static_cast<double>(still));
        results.push_back(r);
        std::printf("%3lld  %7.3f s (%6.1f)      %7.3f s      %7.3f s (%6.1f)       %6.2f %%   %-10s  %.3f s"
                    "     %6.2f GB (%4.2f)      %s\n",
                    i + 1, r.frame, r.frame / read, r.state, r.analysis, r.analysis / read, r.stillCpu * 100,
                    r.clean ? "yes" : "NO", r.grabEvery, r.peak / 1e9, r.peak / double(bytes), r.sampled.c_str());
        std::fflush(stdout);
    }
    const auto median = [&](double Run::*field) {
        std::vector<double> v;
        for (const Run& r : results)
            v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double frame = median(&Run::frame), analysis = median(&Run::analysis);
    std::printf("\nmedian of %lld: first frame %.3f s (%.1f x read), analysis done %.3f s (%.1f x read), "
                "still CPU %.2f %% of a core, peak memory %.2f x the file\n",
                runs, frame, frame / read, analysis, analysis / read, median(&Run::stillCpu) * 100,
                median(&Run::peak) / double(bytes));

    std::filesystem::remove_all(scratch);
    return 0;
}
