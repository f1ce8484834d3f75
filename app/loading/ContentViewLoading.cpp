// Opening, dropping, loading and analysing files: parsing runs on the serial queue,
// analyses on the analysis queue, and every change they bring to the window's state
// is made on the main thread, through a handle that expires when the window goes.
#include "app/window/ContentView.h"

#include "app/files/FileServices.h"
#include "app/controls/WindowMessage.h"
#include "data/HpxFile.h"
#include "data/Preference.h"
#include "platform/MemoryCheck.h"
#include "platform/WorkQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

namespace orbelle::app {

namespace {

// The analyses of every window wait in one line and run one at a time on the analysis
// queue, each sort parallel inside: the working memory of the analyses (an index and a
// merge buffer of npix entries) is then one map's, not every loaded map's at once. At
// most one runner takes the line's items, in submission order; none ever waits for another.
class AnalysisLine {
public:
    void add(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(work));
            if (running_)
                return;
            running_ = true;
        }
        platform::analysisQueue().async([this] { run(); });
    }

private:
    void run() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex_);
                if (waiting_.empty()) {
                    running_ = false;
                    return;
                }
                work = std::move(waiting_.front());
                waiting_.pop_front();
            }
            work();
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_;
    bool running_ = false;
};

AnalysisLine& analysisLine() {
    static AnalysisLine* line = new AnalysisLine;  // never destroyed: a runner may outlive exit's destructors
    return *line;
}

// Names a map that memory cannot be found for on standard error, once per map.
void reportMemoryRefusal(const data::Map& map, const char* outcome, const char* what, std::uint64_t bytes) {
    static std::mutex mutex;
    static std::set<std::pair<data::Uuid, std::string>> reported;
    {
        std::lock_guard lock(mutex);
        if (!reported.emplace(map.id(), what).second)
            return;
    }
    std::fprintf(stderr, "Orbelle: the map of nside %lld %s: not enough memory for its %s of %llu bytes\n",
                 static_cast<long long>(map.nside()), outcome, what, static_cast<unsigned long long>(bytes));
    std::fflush(stderr);
}

// Step 3 of a load, on the main thread: the new file's maps join the window's
// lists, the stored data source picks the first map to show, and every map's
// analysis is counted and submitted.
void applyLoadedFile(ContentView& view, const ContentView::WindowHandle& handle, const data::HpxFile& file) {
    view.write().file.push_back(file);
    view.write().loaded = view.allMaps();

    if (const auto first = data::firstMapOf(file.list, data::Preference<data::DataSource>::storedValue()))
        view.write().selected = first;

    for (const data::MapData& entry : file.list) {
        if (!entry.map)
            continue;
        const std::int64_t cost = ContentView::analysisCost(entry.map->nside());
        view.write().scheduled += cost;
        analysisLine().add([handle, map = entry.map, cost] { ContentView::analyzeMap(handle, map, cost); });
    }

    view.write().loading = false;
}

// The local file a dropped URL names, as bytes for the file system, when it is a
// readable regular file with a HEALPix FITS name.
std::optional<std::string> droppedFile(const std::string& text) {
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    const std::string path = QFile::encodeName(info.absoluteFilePath()).toStdString();
    if (!hasHealpixExtension(path) || !info.isFile() || !info.isReadable())
        return std::nullopt;
    return path;
}

// A file the user asked for that cannot be opened: a message over the window, on a later
// turn of the main queue, after the update that closes the loading sheet (and, at launch,
// once the window is up).
void tellUnopened(ContentView& view, const QString& file, const QString& reason) {
    QMetaObject::invokeMethod(
        &view,
        [&view, text = QStringLiteral("The file “%1” could not be opened.").arg(file), reason] {
            showWindowMessage(&view, text, reason);
        },
        Qt::QueuedConnection);
}

// A path or file URL as the user knows it: the local path, native separators.
QString displayName(const std::string& url) {
    const std::optional<std::filesystem::path> path = data::HpxFile::filePath(url);
    const QByteArray bytes = QByteArray::fromStdString(path ? path->string() : url);
    return QDir::toNativeSeparators(QFile::decodeName(bytes));
}

}  // namespace

std::int64_t ContentView::analysisCost(std::int64_t nside) {
    const std::int64_t npix = 12 * nside * nside;
    const double n = static_cast<double>(npix);
    return static_cast<std::int64_t>(n * std::log(n + 1));
}

void ContentView::onAskToOpen(bool value) {
    if (!window())
        return;
    if (!isKeyWindow() || !value)
        return;
    askToOpen().set(false);
    const WindowHandle handle = alive_;
    platform::runOnMain([handle] {
        if (ContentView* view = resolve(handle))
            view->runWithNoURL(&ContentView::openFile);
    });
}

void ContentView::runWithNoURL(void (ContentView::*operation)(std::optional<std::string> url)) {
    (this->*operation)(std::nullopt);
}

void ContentView::openFile(std::optional<std::string> url) {
    if (!url)
        url = showOpenPanel(this);
    if (!url)
        return;
    const WindowHandle handle = alive_;
    platform::serialQueue().async([handle, url = *url] { loadFile(handle, url); });
}

bool ContentView::dropFiles(const QMimeData& providers) {
    if (healpixExtensions().empty())
        return false;
    // Qt hands over every URL of the drop at once, so the items are looked at here,
    // in drop order, and the answer says whether any of them was opened.
    bool opened = false;
    for (const QUrl& url : providers.urls())
        if (droppedObjectLoaded(url.toString(QUrl::FullyEncoded).toStdString()))
            opened = true;
    return opened;
}

bool ContentView::droppedObjectLoaded(std::optional<std::string> url) {
    if (!url)
        return false;
    const std::optional<std::string> path = droppedFile(*url);
    if (!path)
        return false;
    openFile(*path);
    return true;
}

void ContentView::openPaths(const QStringList& paths) {
    for (const QString& argument : paths) {
        // Only an argument that starts with "file://" is a URL; anything else is a
        // path, relative to the working directory, colons and all.
        const bool isUrl = argument.startsWith(QStringLiteral("file://"));
        const QUrl url = isUrl ? QUrl(argument) : QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
        if (droppedObjectLoaded(url.toString(QUrl::FullyEncoded).toStdString()))
            continue;
        const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
        struct Problem {
            const char* line;  // on standard error
            const char* told;  // in the window
        };
        const Problem problem =
            !url.isLocalFile() || !info.exists() ? Problem{"no such file", "There is no such file."}
            : !info.isFile()                     ? Problem{"not a file", "It is not a file."}
            : !info.isReadable()                 ? Problem{"not readable", "It cannot be read."}
                                                 : Problem{"not a HEALPix FITS file name",
                                           "Its name does not end in .fits, .fit, .fts or .fits.gz."};
        std::fprintf(stderr, "orbelle: %s: %s\n", argument.toLocal8Bit().constData(), problem.line);
        tellUnopened(*this, url.isLocalFile() ? QDir::toNativeSeparators(info.absoluteFilePath()) : argument,
                     QString::fromUtf8(problem.told));
    }
}

std::vector<data::MapData> ContentView::allMaps() const {
    std::vector<data::MapData> maps;
    for (const data::HpxFile& file : state().file)
        maps.insert(maps.end(), file.list.begin(), file.list.end());
    return maps;
}

void ContentView::loadFile(WindowHandle window, const std::string& url) {
    // A window that closed while the load waited in the queue needs nothing parsed.
    if (window.expired())
        return;
    platform::runOnMain([window] {
        if (ContentView* view = resolve(window))
            view->write().loading = true;
    });

    data::HpxOpening opening;
    try {
        opening = data::HpxFile::open(url);
    } catch (const std::exception&) {
        // The reader turns running out of memory into a refusal; should even that fail,
        // the file is refused all the same.
        opening.file.reset();
        opening.refusal = data::noMemoryForFile;
    }
    std::optional<data::HpxFile>& file = opening.file;
    if (!file) {
        platform::runOnMain([window, url, refusal = std::move(opening.refusal)] {
            ContentView* view = resolve(window);
            if (!view)
                return;
            view->write().loading = false;
            tellUnopened(*view, displayName(url), QString::fromStdString(refusal));
        });
        return;
    }

    auto parsed = std::make_shared<const data::HpxFile>(std::move(*file));
    platform::runOnMain([window, parsed] {
        if (ContentView* view = resolve(window))
            applyLoadedFile(*view, window, *parsed);
    });
}

void ContentView::analyzeMap(WindowHandle window, const data::CpuMapRef& map, std::int64_t cost) {
    data::CpuMapRef ranked;
    // The analysis sorts the pixels a value range at a time (two arrays of runLimit value
    // and pixel pairs) and fills the ranked map as it goes. Where the system cannot give that
    // memory, the allocation counts as failed before the pages are touched (Linux would
    // kill the process instead). Without room for the ranked map the map still gets its
    // samples, and its ranked map is made when it is first shown under a ranked transform;
    // without room for the runs it gets neither, and its cost completes all the same.
    const std::uint64_t runs = data::CpuMap::runMemory(map->npix());
    if (!window.expired()) {
        try {
            if (platform::memoryAvailable(runs + static_cast<std::uint64_t>(map->size())))
                ranked = map->analyze(true);
            else if (platform::memoryAvailable(runs))
                map->analyze(false);
        } catch (const std::exception&) {
            ranked = nullptr;  // out of memory: whatever was made is kept
        }
        if (!map->cdf())
            reportMemoryRefusal(*map, "is not analysed", "analysis", runs);
    }

    platform::runOnMain([window, map, ranked, cost] {
        ContentView* view = resolve(window);
        if (!view)
            return;
        const data::Uuid id = map->id();
        if (view->state().selected == id)
            view->takeSamples(*map);
        // A map that could not be ranked (too large to index, or out of memory)
        // gets no entry: the ranked transforms then treat it as not analysed yet,
        // until it is ranked on first show.
        if (ranked)
            view->write().ranked[id] = ranked;
        view->showRanked();
        view->write().completed += cost;
    });
}

void ContentView::takeSamples(const data::CpuMap& map) {
    if (const data::SamplesRef samples = map.cdf()) {
        auto transformed = std::make_shared<data::Samples>();
        transformed->reserve(samples->size());
        for (const double sample : *samples)
            transformed->push_back(transformValue(sample));
        write().cdf = std::move(transformed);
    } else {
        write().cdf = nullptr;
    }
}

void ContentView::showRanked() {
    const auto rankedGroup = data::groups::rankedGroup();
    if (std::find(rankedGroup.begin(), rankedGroup.end(), state().transform) != rankedGroup.end())
        transformMap(nullptr);
}

void ContentView::rankOnShow(const data::CpuMapRef& map) {
    // Only an analysed map (it has samples) lacks a ranked map for want of memory;
    // one not analysed yet gets it from its analysis.
    if (!map || !map->cdf() || state_.ranked.contains(map->id()) || !ranking_.insert(map->id()).second)
        return;
    const std::uint64_t needed = data::CpuMap::runMemory(map->npix()) + static_cast<std::uint64_t>(map->size());
    // Memory is short: the ranked maps of the maps not shown go first (this map has none yet).
    if (!platform::memoryAvailable(needed))
        write().ranked.clear();
    const WindowHandle handle = alive_;
    analysisLine().add([handle, map, needed] {
        data::CpuMapRef ranked;
        if (!handle.expired()) {
            try {
                if (platform::memoryAvailable(needed))
                    ranked = map->analyze(true);
            } catch (const std::exception&) {
                ranked = nullptr;
            }
            if (!ranked)
                reportMemoryRefusal(*map, "has no ranked map", "ranked map", needed);
        }
        platform::runOnMain([handle, map, ranked] {
            ContentView* view = resolve(handle);
            if (!view)
                return;
            view->ranking_.erase(map->id());
            if (!ranked)
                return;
            view->write().ranked[map->id()] = ranked;
            if (view->state().selected == map->id())
                view->showRanked();
        });
    });
}

void ContentView::onProgressChange() {
    if (state_.scheduled >= 1 && progress() == 1.0) {
        write().scheduled = 0;
        write().completed = 0;
    }
}

}  // namespace orbelle::app
