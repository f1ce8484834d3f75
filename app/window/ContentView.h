// The root view of one window: it owns the window's whole state and widgets,
// runs the update cycle and the change handlers, and holds the operations of
// the display pipeline, loading, settings and export that work on the state.
//
// The members are defined in the folders of the features they serve:
//   window/ContentView.cpp            construction, the update cycle, layout and change dispatch
//   window/ContentViewPipeline.cpp    the display pipeline (select, transform, colour, show)
//   loading/ContentViewLoading.cpp    opening, loading and analysing files, and the progress
//   loading/ContentViewDrop.cpp       the window as a drop target
//   settings/ContentViewSettings.cpp  settings observers, stored settings, orientation presets
//   export/ContentViewExport.cpp      the export request, flow and picture, and the drag-out items
//   statistics/StatOverlay.cpp        the samples' handler of the statistics overlay
#pragma once

#include "app/window/SameValue.h"
#include "app/window/SharedFlag.h"
#include "app/window/WindowPart.h"
#include "app/window/WindowState.h"
#include "gpu/Texture.h"
#include "render/ColorMapper.h"
#include "render/DataTransformer.h"

#include <QMainWindow>
#include <QSizeF>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMimeData;

namespace orbelle::app {

class ContentView : public QMainWindow {
    Q_OBJECT
public:
    // Change keys, built from the state at every update and compared with the last.
    struct Bounds {
        double min, max;
        friend bool operator==(const Bounds& a, const Bounds& b) { return a.min == b.min && a.max == b.max; }
        friend bool sameValue(const Bounds& a, const Bounds& b) {
            return sameNumber(a.min, b.min) && sameNumber(a.max, b.max);
        }
    };
    struct Palette {
        data::ColorScheme colorscheme;
        QColor mincolor, maxcolor, nancolor;
        friend bool operator==(const Palette&, const Palette&) = default;
    };
    struct Transform {
        data::DataTransform transform;
        double mu, sigma;
        // mu counts for log, asinh, atan, tanh; sigma for asinh, atan, tanh.
        friend bool operator==(const Transform& a, const Transform& b);
        friend bool sameValue(const Transform& a, const Transform& b) {
            return a == b || (a.transform == b.transform && sameNumber(a.mu, b.mu) && sameNumber(a.sigma, b.sigma));
        }
    };
    struct Viewpoint {
        double latitude, longitude, azimuth;
        friend bool operator==(const Viewpoint& a, const Viewpoint& b) {
            return a.latitude == b.latitude && a.longitude == b.longitude && a.azimuth == b.azimuth;
        }
        friend bool sameValue(const Viewpoint& a, const Viewpoint& b) {
            return sameNumber(a.latitude, b.latitude) && sameNumber(a.longitude, b.longitude) &&
                   sameNumber(a.azimuth, b.azimuth);
        }
    };

    // The places of the change handlers in the update cycle, in the order they run;
    // handlers of one place run in the order they were registered.
    // colorRow and rangeRow hold the handlers of the colour row and the range row, just
    // before the window's recolouring handlers of the values they write.
    enum class Stage {
        selected, orientation, transform, colorRow, palette, rangeRow, bounds,
        askToOpen, askToSave, progress, viewpoint, cdf
    };

    // Builds the state and the window's GPU objects; a missing GPU resource stops the program.
    ContentView(std::shared_ptr<SharedFlag> askToOpen, std::shared_ptr<SharedFlag> askToSave,
                QWidget* parent = nullptr);
    ~ContentView() override;

    // --- state -----------------------------------------------------------------
    const WindowState& state() const { return state_; }
    // Every write goes through here: it schedules one update on the main thread.
    WindowState& write();
    // Runs a pending update now (tests, and code that needs the handlers done).
    void flushUpdates();

    render::DataTransformer& transformer() { return transformer_; }
    render::ColorMapper& mapper() { return mapper_; }
    SharedFlag& askToOpen() { return *askToOpen_; }
    SharedFlag& askToSave() { return *askToSave_; }

    // --- parts and change handlers ------------------------------------------------
    // Takes a part of the window: it is synced at every update, in the order taken.
    template <typename Part, typename... Args>
    Part& addPart(Args&&... args) {
        auto part = std::make_unique<Part>(*this, std::forward<Args>(args)...);
        Part& ref = *part;
        parts_.push_back(std::move(part));
        return ref;
    }
    // Registers a change handler: at every update `value` is read from the state and
    // compared (sameValue) with what the last update read; when it differs, `action`
    // runs at `stage` with both values. Registering takes the current value as seen.
    template <typename T>
    void watch(Stage stage, std::function<T()> value, std::function<void(const T& before, const T& now)> action);
    // A change handler that exists only while `present` holds: it runs when `value`
    // changes while `present` held at both this update and the last.
    template <typename T>
    void watchWhile(Stage stage, std::function<bool()> present, std::function<T()> value,
                    std::function<void(const T& now)> action) {
        watch<std::optional<T>>(
            stage, [present, value] { return present() ? std::optional<T>(value()) : std::nullopt; },
            [action](const std::optional<T>& before, const std::optional<T>& now) {
                if (before && now)
                    action(*now);
            });
    }

    // Runs `action` as a step of the default animation: the rows, the colour bar and the
    // overlays that appear or disappear by its writes slide or fade in the next update.
    void animate(const std::function<void()>& action);
    // True while an update syncs the writes of an animated step (for parts' sync).
    bool animating() const { return animating_; }

    double progress() const;  // completed / scheduled
    // The platform window that holds the map view, or null while there is none (no map
    // view yet, or one not placed in a window). This hides QWidget::window(), which
    // means the widget's own top-level widget: code that wants that one spells out
    // QWidget::window().
    QWidget* window() const;
    // True when this window acts on menu requests and key-window-only settings.
    bool isKeyWindow() const;

    Bounds currentBounds() const;
    Palette currentPalette() const;
    Transform currentTransform() const;
    Viewpoint currentViewpoint() const;

    // Change actions of the layout: progress exactly 1 resets both counters; `cdf`
    // gone while the statistics overlay shows closes the overlay.
    void onProgressChange();
    void onCdfChange();
    // The colour bar's height for a detail pane this wide (points).
    static double colorbarHeight(double paneWidth);

    // --- display pipeline (window/ContentViewPipeline.cpp) ------------------------
    void selectMap(std::optional<data::Uuid> id);
    void transformMap(data::MapRef map = nullptr);
    void showMap(const data::MapRef& map);
    void colorizeMap(data::MapRef map = nullptr);
    double transformValue(double value) const;
    void onTransformChange();
    void onPaletteChange();
    void onBoundsChange();

    // --- loading and analysis (loading/) ---------------------------------------------
    // Work on the queues reaches its window through this handle: it expires when the
    // window goes, so results that arrive later are dropped. Lock it on the main thread only.
    using WindowHandle = std::weak_ptr<ContentView*>;
    // The window a handle names, or null once it has closed. Main thread only.
    static ContentView* resolve(const WindowHandle& handle) {
        const auto alive = handle.lock();
        return alive ? *alive : nullptr;
    }

    void onAskToOpen(bool value);
    void runWithNoURL(void (ContentView::*operation)(std::optional<std::string> url));
    // A file path or "file://" URL; with none, the open panel asks. Main thread.
    void openFile(std::optional<std::string> url);
    // The window's drop: opens every dropped local file with a HEALPix FITS name, in
    // order; true when at least one was opened.
    bool dropFiles(const QMimeData& providers);
    // One dropped item (a URL in text form, or nothing): opens it when it names a
    // readable local file with a HEALPix FITS name; true when it did.
    bool droppedObjectLoaded(std::optional<std::string> url);
    // Files named on the command line (paths or file URLs), opened like dropped files.
    void openPaths(const QStringList& paths);
    std::vector<data::MapData> allMaps() const;
    // Run on serialQueue and analysisQueue; they touch no window state themselves.
    static void loadFile(WindowHandle window, const std::string& url);
    static void analyzeMap(WindowHandle window, const data::CpuMapRef& map, std::int64_t cost);
    // npix * ln(npix + 1), truncated: the weight of one map's analysis in the progress.
    static std::int64_t analysisCost(std::int64_t nside);
    // The map's samples, transformed, as the window's cdf.
    void takeSamples(const data::CpuMap& map);
    // Shows the selected map again when the transform is one of the ranked ones.
    void showRanked();
    // Makes the ranked map of an analysed map that has none (there was no memory for it
    // at its analysis), on the analysis queue; the ranked maps of the other maps are
    // freed first when memory is short. Main thread.
    void rankOnShow(const data::CpuMapRef& map);
    // The maps whose ranked map rankOnShow is making now.
    const std::set<data::Uuid>& rankingMaps() const { return ranking_; }

    // --- settings (settings/ContentViewSettings.cpp) --------------------------------
    void registerObservers();
    void onCursorPreference(const QVariant& value);
    void onShowColorBarPreference(const QVariant& value);
    void onLightingPreference(const QVariant& value);
    void onProjectionPreference(const QVariant& value);
    void onOrientationPreference(const QVariant& value);
    void onColorSchemePreference(const QVariant& value);
    void onDataSourcePreference(const QVariant& value);
    void onDataTransformPreference(const QVariant& value);
    void setColorbar(bool value);
    // Takes the scheme on with its end colours (the colour table's first and last
    // entries) as the min and max colours.
    void takeColorScheme(data::ColorScheme scheme);
    void showToolbar(ShowToolbar toolbar);
    void showToolbar(data::Orientation orientation);  // showToolbar(for:)
    void loadPreferences();
    void startSpin();
    void applyOrientation(data::Orientation orientation);
    void onViewpointEdited();

    // --- export and drag-out (export/ContentViewExport.cpp) -------------------------
    // The export request: the key window lowers it and shows its export sheet.
    void onAskToSave(bool value);
    // The sheet's buttons: "Cancel" closes it; "Export" closes it and, on a later turn of
    // the main loop, exports through the save panel.
    void cancelExport();
    void confirmExport();
    // A file path; with none, the save panel asks. Renders, encodes and writes the PNG;
    // the old file is replaced only by a completely written one. Main thread.
    void exportPNG(std::optional<std::string> url);
    // The export picture of the window's current options, or null (ExportPicture.h).
    gpu::TextureRef renderExportTexture() const;
    // The drag items of the map and of the colour bar, for an area of this size (points;
    // only the width counts): the temporary PNG's URL and its image, or no items at all.
    std::unique_ptr<QMimeData> mapDragProvider(QSizeF geometry);
    std::unique_ptr<QMimeData> colorbarDragProvider(QSizeF geometry);

signals:
    // Emitted at the end of every update that changed something.
    void updated();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void scheduleUpdate();
    void runUpdate();
    void buildLayout();
    void syncWidgets();
    void registerHandlers();
    void dispatchChanges();
    void layoutPane();
    // The range key as the last update recorded it.
    Bounds lastBounds() const;

    // One registered change handler, its value type erased.
    struct Watcher {
        virtual ~Watcher() = default;
        // Reads the value now, keeps it as the last seen; true when it differs.
        virtual bool changed() = 0;
        // The action with the values of the last changed().
        virtual void run() = 0;
        Stage stage{};
    };
    void addWatcher(std::unique_ptr<Watcher> watcher);

    WindowState state_;
    render::DataTransformer transformer_;
    render::ColorMapper mapper_;
    std::shared_ptr<SharedFlag> askToOpen_;
    std::shared_ptr<SharedFlag> askToSave_;

    struct Widgets;
    std::unique_ptr<Widgets> widgets_;
    std::vector<std::unique_ptr<WindowPart>> parts_;
    std::vector<std::unique_ptr<Watcher>> watchers_;  // sorted by stage, stable
    Bounds recordedBounds_{};  // the range key as the last update read it
    bool animateNext_ = false;  // the next sync shows an animated step
    bool animating_ = false;
    bool updatePending_ = false;
    bool updating_ = false;
    bool shown_ = false;
    int openListener_ = 0;
    int saveListener_ = 0;
    // Shared with work that runs on the queues; cleared when the window goes, so
    // results that arrive later are dropped.
    std::shared_ptr<ContentView*> alive_;
    std::set<data::Uuid> ranking_;  // maps whose ranked map rankOnShow is making
};

template <typename T>
void ContentView::watch(Stage stage, std::function<T()> value,
                        std::function<void(const T& before, const T& now)> action) {
    struct Typed : Watcher {
        std::function<T()> value;
        std::function<void(const T&, const T&)> action;
        T last, before;
        bool changed() override {
            T now = value();
            if (sameValue(now, last))
                return false;
            before = std::exchange(last, std::move(now));
            return true;
        }
        void run() override { action(before, last); }
    };
    auto watcher = std::make_unique<Typed>();
    watcher->stage = stage;
    watcher->last = value();
    watcher->value = std::move(value);
    watcher->action = std::move(action);
    addWatcher(std::move(watcher));
}

}  // namespace orbelle::app
