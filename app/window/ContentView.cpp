// The window: its state with the GPU objects, the update cycle that brings the
// widgets up to date and runs the change handlers, and the layout those widgets
// form (sidebar, map column, overlays, drop hint, loading sheet, toolbar).
#include "app/window/ContentView.h"

#include "app/window/Animation.h"

#include "app/rows/ColorToolbar.h"
#include "app/overlays/CursorView.h"
#include "app/export/DragSources.h"
#include "app/loading/DropHintPart.h"
#include "app/export/ExportView.h"
#include "app/overlays/InfoOverlay.h"
#include "app/rows/LightingToolbar.h"
#include "app/loading/LoadingSheet.h"
#include "app/rows/OrientationToolbar.h"
#include "app/rows/ProjectionToolbar.h"
#include "app/rows/RangeToolbar.h"
#include "app/overlays/ReadoutPart.h"
#include "app/sidebar/Sidebar.h"
#include "app/statistics/StatOverlay.h"
#include "app/toolbar/Toolbar.h"
#include "app/rows/TransformToolbar.h"
#include "app/window/ViewBridges.h"
#include "render/BarView.h"
#include "render/ColorbarView.h"
#include "render/MapView.h"
#include "render/ProjectedView.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace orbelle::app {

namespace {

// A handler that keeps writing new values would keep the cycle going for ever;
// after this many passes the rest waits for the next turn of the event loop.
constexpr int kMaxPasses = 100;

// The detail pane: its layers each cover the whole pane, the later ones in front.
class DetailPane : public QWidget {
public:
    explicit DetailPane(QWidget* parent = nullptr) : QWidget(parent) {}
    std::function<void()> resized;
    std::vector<QWidget*> layers;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        for (QWidget* layer : layers)
            layer->setGeometry(rect());
        if (resized)
            resized();
    }
};

// The map area: the map view fills it; the read-out lies over it along the top edge,
// as wide as the area, its flexible space between the angle and the pixel columns.
class MapArea : public QWidget {
public:
    explicit MapArea(QWidget* parent = nullptr) : QWidget(parent) {}
    QWidget* map = nullptr;
    QWidget* readout = nullptr;

    void place() {
        if (map)
            map->setGeometry(rect());
        if (readout)
            readout->setGeometry(0, 0, width(), std::min(readout->sizeHint().height(), height()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
};

// A title for QWidget::setWindowTitle: "[*]" there marks the modified flag, "[*][*]"
// shows it as written.
QString titleText(const std::string& title) {
    QString text = QString::fromStdString(title);
    text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return text;
}

// Takes the keyboard focus from inside `leaving` as it starts to hide: a number field
// there commits as it loses the focus, and Qt does not hand the focus on to the next
// widget of the chain, which could be a field of a row that appears at the same time.
void releaseFocus(QWidget* leaving) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && !leaving->isHidden() && (focus == leaving || leaving->isAncestorOf(focus)))
        focus->clearFocus();
}

}  // namespace

struct ContentView::Widgets {
    QSplitter* splitter = nullptr;

    DetailPane* pane = nullptr;
    QWidget* mapColumn = nullptr;
    QVBoxLayout* mapStack = nullptr;
    // One place per tool row, indexed by ShowToolbar (none has no row).
    std::array<QWidget*, 6> toolRows{};
    MapArea* mapArea = nullptr;
    render::ProjectedView* projectedView = nullptr;
    std::unique_ptr<render::MapView> mapView;
    QWidget* colorbarSection = nullptr;
    QVBoxLayout* colorbarLayout = nullptr;
    std::unique_ptr<render::BarView> barView;  // while the bar is shown
    QWidget* rangeRow = nullptr;

    QWidget* overlays = nullptr;
    QWidget* statOverlay = nullptr;
    QWidget* infoOverlay = nullptr;
    QWidget* dropLayer = nullptr;

    QToolBar* toolbar = nullptr;
};

// ---------------------------------------------------------------------------
// Construction

ContentView::ContentView(std::shared_ptr<SharedFlag> askToOpen, std::shared_ptr<SharedFlag> askToSave,
                         QWidget* parent)
    : QMainWindow(parent),
      state_(),
      transformer_(),
      mapper_(),
      askToOpen_(std::move(askToOpen)),
      askToSave_(std::move(askToSave)),
      widgets_(std::make_unique<Widgets>()),
      alive_(std::make_shared<ContentView*>(this)) {
    if (!askToOpen_)
        askToOpen_ = std::make_shared<SharedFlag>();
    if (!askToSave_)
        askToSave_ = std::make_shared<SharedFlag>();
    openListener_ = askToOpen_->addListener([this] { scheduleUpdate(); });
    saveListener_ = askToSave_->addListener([this] { scheduleUpdate(); });

    buildLayout();
    registerHandlers();

    // The first update places the widgets as the initial state says.
    scheduleUpdate();
}

ContentView::~ContentView() {
    *alive_ = nullptr;
    askToOpen_->removeListener(openListener_);
    askToSave_->removeListener(saveListener_);
    // The views' bindings reach this window: let the widgets go while it is whole.
    updating_ = true;  // nothing schedules from here on
    widgets_->barView.reset();
    widgets_->mapView.reset();
    parts_.clear();
    delete takeCentralWidget();
    state_.mapview = nullptr;
    state_.barview = nullptr;
}

void ContentView::buildLayout() {
    Widgets& w = *widgets_;
    setObjectName("contentView");
    resize(1280, 800);
    setAcceptDrops(true);
    setWindowTitle(titleText(state_.title));

    // Window toolbar: fixed at the top, over the tool rows; only the View menu hides it.
    w.toolbar = new QToolBar(this);
    w.toolbar->setObjectName("mainToolbar");
    w.toolbar->setMovable(false);
    w.toolbar->setFloatable(false);
    w.toolbar->setAllowedAreas(Qt::TopToolBarArea);
    w.toolbar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, w.toolbar);
    addPart<Toolbar>(w.toolbar);

    w.splitter = new QSplitter(Qt::Horizontal, this);
    w.splitter->setObjectName("navigation");
    w.splitter->setChildrenCollapsible(false);
    setCentralWidget(w.splitter);
    // The content's minimum; the menu bar and the toolbar come on top of it.
    w.splitter->setMinimumSize(940, 600);

    // Sidebar: the list over the analysis section.
    w.splitter->addWidget(addPart<Sidebar>(w.splitter).column());

    // Detail pane: map column, overlays, drop hint, back to front.
    w.pane = new DetailPane(w.splitter);
    w.pane->setObjectName("detailPane");
    w.splitter->addWidget(w.pane);
    w.splitter->setStretchFactor(0, 0);
    w.splitter->setStretchFactor(1, 1);
    w.splitter->setCollapsible(0, true);  // the sidebar folds away; the detail pane stays

    w.mapColumn = new QWidget(w.pane);
    w.mapColumn->setObjectName("mapColumn");
    w.mapStack = new QVBoxLayout(w.mapColumn);
    w.mapStack->setContentsMargins(0, 0, 0, 0);
    w.mapStack->setSpacing(0);
    // Tool rows: their places, filled by the rows themselves.
    static constexpr const char* rowNames[] = {nullptr, "projectionRow", "orientationRow",
                                               "colorRow", "transformRow", "lightingRow"};
    for (std::size_t i = 1; i < w.toolRows.size(); ++i) {
        w.toolRows[i] = new QWidget(w.mapColumn);
        w.toolRows[i]->setObjectName(rowNames[i]);
        w.toolRows[i]->setVisible(false);
        w.mapStack->addWidget(w.toolRows[i]);
    }

    w.mapArea = new MapArea(w.mapColumn);
    w.mapArea->setObjectName("mapArea");
    w.mapStack->addWidget(w.mapArea, 1);

    // The window's one map view, made with the map area.
    w.projectedView = new render::ProjectedView;
    w.mapView = makeMapView(*this, w.projectedView);
    QWidget* mapWidget = w.mapView->makeView();
    mapWidget->setParent(w.mapArea);
    w.mapArea->map = mapWidget;

    w.mapArea->readout = addPart<ReadoutPart>(w.mapArea).panel();

    // Colour bar (made when shown) over the range row's place.
    w.colorbarSection = new QWidget(w.mapColumn);
    w.colorbarSection->setObjectName("colorbarSection");
    w.colorbarLayout = new QVBoxLayout(w.colorbarSection);
    w.colorbarLayout->setContentsMargins(0, 0, 0, 0);
    w.colorbarLayout->setSpacing(0);
    w.rangeRow = new QWidget(w.colorbarSection);
    w.rangeRow->setObjectName("rangeRow");
    w.colorbarLayout->addWidget(w.rangeRow);
    w.colorbarSection->setVisible(false);
    w.mapStack->addWidget(w.colorbarSection);

    // Overlays: the statistics overlay's place and the info overlay.
    w.overlays = new QWidget(w.pane);
    w.overlays->setObjectName("overlays");
    auto* overlayLayout = new QVBoxLayout(w.overlays);
    overlayLayout->setContentsMargins(0, 0, 0, 0);
    overlayLayout->setSpacing(0);
    w.statOverlay = addPart<StatOverlay>(w.overlays).panel();
    overlayLayout->addWidget(w.statOverlay);
    w.infoOverlay = addPart<InfoOverlay>(w.overlays).panel();
    overlayLayout->addWidget(w.infoOverlay);
    w.overlays->setVisible(false);

    // Drop hint, centred, in front of everything while a drag hovers.
    w.dropLayer = addPart<DropHintPart>(w.pane).layer();

    w.pane->layers = {w.mapColumn, w.overlays, w.dropLayer};
    w.pane->resized = [this] { layoutPane(); };

    addPart<LoadingSheet>(this);

    // The tool rows and the range row, each in its place.
    addPart<ProjectionToolbar>(w.toolRows[size_t(ShowToolbar::projection)]);
    addPart<OrientationToolbar>(w.toolRows[size_t(ShowToolbar::orientation)]);
    addPart<ColorToolbar>(w.toolRows[size_t(ShowToolbar::color)]);
    addPart<TransformToolbar>(w.toolRows[size_t(ShowToolbar::transform)]);
    addPart<LightingToolbar>(w.toolRows[size_t(ShowToolbar::lighting)]);
    addPart<RangeToolbar>(w.rangeRow);

    addPart<ExportView>();
    addPart<DragSources>();
}

// ---------------------------------------------------------------------------
// State and the update cycle

WindowState& ContentView::write() {
    scheduleUpdate();
    return state_;
}

void ContentView::scheduleUpdate() {
    if (updatePending_)
        return;
    updatePending_ = true;
    if (!updating_)
        QMetaObject::invokeMethod(this, [this] { runUpdate(); }, Qt::QueuedConnection);
}

void ContentView::flushUpdates() {
    if (!updating_ && updatePending_)
        runUpdate();
}

void ContentView::runUpdate() {
    if (updating_ || !updatePending_)
        return;  // a running cycle takes the writes up itself
    updating_ = true;
    for (int pass = 0; updatePending_ && pass < kMaxPasses; ++pass) {
        updatePending_ = false;
        syncWidgets();
        dispatchChanges();
    }
    updating_ = false;
    if (updatePending_)
        QMetaObject::invokeMethod(this, [this] { runUpdate(); }, Qt::QueuedConnection);
    emit updated();
}

void ContentView::animate(const std::function<void()>& action) {
    animateNext_ = true;
    action();
}

void ContentView::syncWidgets() {
    Widgets& w = *widgets_;
    const WindowState& s = state_;
    animating_ = std::exchange(animateNext_, false);

    setWindowTitle(titleText(s.title));

    // Map column: the tool row named by `toolbar`.
    for (std::size_t i = 1; i < w.toolRows.size(); ++i) {
        const bool shown = static_cast<std::size_t>(s.toolbar) == i;
        if (!shown)
            releaseFocus(w.toolRows[i]);
        animation::slide(w.toolRows[i], shown, animating_);
    }

    w.mapView->updateView();

    // Colour bar: its view is made each time the bar is shown and goes when it hides.
    if (s.colorbar && !w.barView) {
        w.barView = makeBarView(*this);
        QWidget* barWidget = w.barView->makeView();
        barWidget->setObjectName("colorbarView");
        w.colorbarLayout->insertWidget(0, barWidget);
    } else if (!s.colorbar && w.barView) {
        QWidget* barWidget = w.barView->view();
        w.barView.reset();
        delete barWidget;
        if (state_.barview)
            write().barview = nullptr;
    }
    if (w.barView)
        w.barView->updateView();
    if (!s.colorbar)
        releaseFocus(w.colorbarSection);
    animation::slide(w.colorbarSection, s.colorbar, animating_);

    // Overlays: at most one, as `overlay` says.
    if (s.overlay == ShowOverlay::none)
        releaseFocus(w.overlays);
    animation::fade(w.overlays, s.overlay != ShowOverlay::none, animating_);

    layoutPane();

    for (const auto& part : parts_)
        part->sync(s);
    if (s.cursor.hover)
        w.mapArea->place();
    animating_ = false;
}

void ContentView::layoutPane() {
    Widgets& w = *widgets_;
    const int paneWidth = w.pane->width();
    if (w.barView) {
        const int height = static_cast<int>(std::lround(colorbarHeight(paneWidth)));
        if (w.barView->view() && static_cast<QWidget*>(w.barView->view())->height() != height)
            static_cast<QWidget*>(w.barView->view())->setFixedHeight(height);
    }
}

void ContentView::addWatcher(std::unique_ptr<Watcher> watcher) {
    const auto after = std::upper_bound(watchers_.begin(), watchers_.end(), watcher->stage,
                                        [](Stage stage, const auto& w) { return stage < w->stage; });
    watchers_.insert(after, std::move(watcher));
}

// The window's own handlers; parts register theirs when they are made. Each takes the
// state as it is now as seen: nothing has changed yet.
void ContentView::registerHandlers() {
    watch<std::optional<data::Uuid>>(Stage::selected, [this] { return state_.selected; },
                                     [this](const auto&, const auto&) { selectMap(state_.selected); });
    watch<data::Orientation>(Stage::orientation, [this] { return state_.orientation; },
                             [this](const auto&, const auto&) { applyOrientation(state_.orientation); });
    watch<Transform>(Stage::transform, [this] { return currentTransform(); },
                     [this](const auto&, const auto&) { onTransformChange(); });
    watch<Palette>(Stage::palette, [this] { return currentPalette(); },
                   [this](const auto&, const auto&) { onPaletteChange(); });
    recordedBounds_ = currentBounds();
    watch<Bounds>(Stage::bounds, [this] { return currentBounds(); }, [this](const auto&, const Bounds& now) {
        recordedBounds_ = now;
        onBoundsChange();
    });
    watch<bool>(Stage::askToOpen, [this] { return askToOpen_->value(); },
                [this](const auto&, const auto&) { onAskToOpen(askToOpen_->value()); });
    watch<bool>(Stage::askToSave, [this] { return askToSave_->value(); },
                [this](const auto&, const auto&) { onAskToSave(askToSave_->value()); });
    watchWhile<Viewpoint>(
        Stage::viewpoint, [this] { return state_.toolbar == ShowToolbar::orientation; },
        [this] { return currentViewpoint(); }, [this](const Viewpoint&) { onViewpointEdited(); });
}

void ContentView::dispatchChanges() {
    // Every value is read before any handler runs; each handler then sees the state
    // as it is when it runs.
    std::vector<Watcher*> changed;
    for (const auto& watcher : watchers_)
        if (watcher->changed())
            changed.push_back(watcher.get());
    for (Watcher* watcher : changed)
        watcher->run();
}

ContentView::Bounds ContentView::lastBounds() const { return recordedBounds_; }

// ---------------------------------------------------------------------------
// Derived values

double ContentView::progress() const {
    return static_cast<double>(state_.completed) / static_cast<double>(state_.scheduled);
}

QWidget* ContentView::window() const {
    if (!state_.mapview)
        return nullptr;
    // The map view's top-level widget; a view not (yet) in any window has none.
    QWidget* top = state_.mapview->QWidget::window();
    return top == state_.mapview ? nullptr : top;
}

bool ContentView::isKeyWindow() const {
    QWidget* top = window();
    if (!top || QApplication::activeWindow() != top)
        return false;
    // A window whose sheet or dialog is up is not the key window: the sheet is.
    for (const QDialog* dialog : top->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal)
            return false;
    return true;
}

ContentView::Bounds ContentView::currentBounds() const { return {state_.rangemin, state_.rangemax}; }

ContentView::Palette ContentView::currentPalette() const {
    return {state_.colorscheme, state_.mincolor, state_.maxcolor, state_.nancolor};
}

ContentView::Viewpoint ContentView::currentViewpoint() const {
    return {state_.latitude, state_.longitude, state_.azimuth};
}

double ContentView::colorbarHeight(double paneWidth) { return paneWidth * 1.5 / 30; }

// ---------------------------------------------------------------------------
// Window events

void ContentView::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // Start-up tasks, in this order, on the main thread after the window is up.
    QMetaObject::invokeMethod(this, [this] { loadPreferences(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [this] { registerObservers(); }, Qt::QueuedConnection);
}

}  // namespace orbelle::app
