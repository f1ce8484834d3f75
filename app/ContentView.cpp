// The window: its state with the GPU objects, the update cycle that brings the
// widgets up to date and runs the change handlers, and the layout those widgets
// form (sidebar, map column, overlays, drop hint, loading sheet, toolbar).
#include "app/ContentView.h"

#include "app/CursorView.h"
#include "app/DragSources.h"
#include "app/ExportView.h"
#include "app/DropView.h"
#include "app/NavigationList.h"
#include "app/Sheet.h"
#include "app/TranslucentPanel.h"
#include "render/BarView.h"
#include "render/ColorbarView.h"
#include "render/MapView.h"
#include "render/ProjectedView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QUrl>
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
// Steps of the analysis progress bar (QProgressBar counts in integers).
constexpr int kProgressSteps = 10000;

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

// The map area: the map view fills it; the read-out sits above it, top centre.
class MapArea : public QWidget {
public:
    explicit MapArea(QWidget* parent = nullptr) : QWidget(parent) {}
    QWidget* map = nullptr;
    QWidget* readout = nullptr;

    void place() {
        if (map)
            map->setGeometry(rect());
        if (readout) {
            const QSize size = readout->sizeHint().boundedTo(this->size());
            readout->setGeometry((width() - size.width()) / 2, 0, size.width(), size.height());
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
};

// The loading sheet: without buttons and without `closed`, so Esc and close requests
// do nothing; it goes only when loading ends.
class LoadingSheet : public Sheet {
public:
    explicit LoadingSheet(QWidget* parent) : Sheet(parent) {
        setObjectName("loadingSheet");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(10);
        auto* indicator = new QProgressBar(this);
        indicator->setObjectName("loadingIndicator");
        indicator->setRange(0, 0);  // indeterminate
        indicator->setTextVisible(false);
        auto* text = new QLabel("Loading file...", this);
        text->setObjectName("loadingText");
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(indicator, 0, Qt::AlignHCenter);
        layout->addWidget(text, 0, Qt::AlignHCenter);
    }
};

// A title for QWidget::setWindowTitle: "[*]" there marks the modified flag, "[*][*]"
// shows it as written.
QString titleText(const std::string& title) {
    QString text = QString::fromStdString(title);
    text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return text;
}

// The header text's font: the system's monospaced font, regular weight, 13 points of
// the layout (13 logical pixels here).
QFont headerFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    return font;
}

render::CursorReadout toReadout(const Cursor& c) { return {c.hover, c.lat, c.lon, c.pix, c.val}; }
Cursor fromReadout(const render::CursorReadout& c) { return {c.hover, c.lat, c.lon, c.pix, c.val}; }

}  // namespace

struct ContentView::Widgets {
    QSplitter* splitter = nullptr;
    NavigationList* list = nullptr;
    QWidget* analysis = nullptr;
    QProgressBar* analysisBar = nullptr;

    DetailPane* pane = nullptr;
    QWidget* mapColumn = nullptr;
    QVBoxLayout* mapStack = nullptr;
    // One place per tool row, indexed by ShowToolbar (none has no row).
    std::array<QWidget*, 6> toolRows{};
    MapArea* mapArea = nullptr;
    render::ProjectedView* projectedView = nullptr;
    std::unique_ptr<render::MapView> mapView;
    CursorView* cursorView = nullptr;
    QWidget* colorbarSection = nullptr;
    QVBoxLayout* colorbarLayout = nullptr;
    std::unique_ptr<render::BarView> barView;  // while the bar is shown
    QWidget* rangeRow = nullptr;

    QWidget* overlays = nullptr;
    QWidget* statOverlay = nullptr;
    QWidget* infoOverlay = nullptr;
    QScrollArea* infoScroll = nullptr;
    QLabel* infoText = nullptr;
    QWidget* dropLayer = nullptr;

    LoadingSheet* loadingSheet = nullptr;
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
    delete widgets_->loadingSheet;
    delete takeCentralWidget();
    state_.mapview = nullptr;
    state_.barview = nullptr;
}

void ContentView::buildLayout() {
    Widgets& w = *widgets_;
    setObjectName("contentView");
    setMinimumSize(940, 600);
    resize(1280, 800);
    setAcceptDrops(true);
    setWindowTitle(titleText(state_.title));

    // Window toolbar: its items come with the main toolbar.
    w.toolbar = new QToolBar(this);
    w.toolbar->setObjectName("mainToolbar");
    addToolBar(w.toolbar);

    w.splitter = new QSplitter(Qt::Horizontal, this);
    w.splitter->setObjectName("navigation");
    w.splitter->setChildrenCollapsible(false);
    setCentralWidget(w.splitter);

    // Sidebar: the list over the analysis section.
    auto* sidebar = new QWidget(w.splitter);
    sidebar->setObjectName("sidebar");
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(0);
    w.list = new NavigationList(sidebar);
    w.list->setObjectName("navigationList");
    w.list->setFixedWidth(160);
    w.list->setSelectionHandler([this](std::optional<data::Uuid> id) { write().selected = id; });
    sidebarLayout->addWidget(w.list, 1, Qt::AlignHCenter);

    w.analysis = new QWidget(sidebar);
    w.analysis->setObjectName("analysisSection");
    auto* analysisLayout = new QVBoxLayout(w.analysis);
    analysisLayout->setContentsMargins(0, 0, 0, 0);
    analysisLayout->setSpacing(0);
    auto* divider = new QFrame(w.analysis);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    analysisLayout->addWidget(divider);
    auto* analysisText = new QLabel("Analyzing Data...", w.analysis);
    analysisText->setObjectName("analysisText");
    analysisText->setAlignment(Qt::AlignCenter);
    analysisText->setContentsMargins(0, 5, 0, 0);
    analysisLayout->addWidget(analysisText);
    auto* barHolder = new QWidget(w.analysis);
    auto* barLayout = new QVBoxLayout(barHolder);
    barLayout->setContentsMargins(10, 0, 10, 2);
    w.analysisBar = new QProgressBar(barHolder);
    w.analysisBar->setObjectName("analysisProgress");
    w.analysisBar->setRange(0, kProgressSteps);
    w.analysisBar->setTextVisible(false);
    barLayout->addWidget(w.analysisBar);
    analysisLayout->addWidget(barHolder);
    w.analysis->setVisible(false);
    sidebarLayout->addWidget(w.analysis);
    w.splitter->addWidget(sidebar);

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
    render::MapBindings b;
    b.map = {[this] { return state_.map; }, {}};
    b.projection = {[this] { return state_.projection; }, {}};
    b.magnification = {[this] { return state_.magnification; },
                       [this](const double& v) { write().magnification = v; }};
    b.spin = {[this] { return state_.spin; }, {}};
    b.orientation = {[this] { return state_.orientation; },
                     [this](const data::Orientation& v) { write().orientation = v; }};
    b.latitude = {[this] { return state_.latitude; }, [this](const double& v) { write().latitude = v; }};
    b.longitude = {[this] { return state_.longitude; }, [this](const double& v) { write().longitude = v; }};
    b.azimuth = {[this] { return state_.azimuth; }, [this](const double& v) { write().azimuth = v; }};
    b.background = {[this] { return state_.bgcolor; }, {}};
    b.lighting = {[this] {
                      const Lighting& l = state_.lighting;
                      return render::LightingValues{l.enabled, l.lat, l.lon, l.amt};
                  },
                  {}};
    b.cursor = {[this] { return toReadout(state_.cursor); },
                [this](const render::CursorReadout& c) { write().cursor = fromReadout(c); }};
    b.mapview = {[this] { return state_.mapview; },
                 [this](render::ProjectedView* const& v) { write().mapview = v; }};
    w.mapView = std::make_unique<render::MapView>(std::move(b), w.projectedView);
    QWidget* mapWidget = w.mapView->makeView();
    mapWidget->setParent(w.mapArea);
    w.mapArea->map = mapWidget;

    w.cursorView = new CursorView("%+.8g°", w.mapArea);
    w.cursorView->setObjectName("cursorView");
    w.cursorView->setVisible(false);
    // The panel only shows: pointer moves and clicks over it belong to the map underneath,
    // so the read-out goes on following the pointer there.
    w.cursorView->setAttribute(Qt::WA_TransparentForMouseEvents);
    w.mapArea->readout = w.cursorView;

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
    w.statOverlay = new TranslucentPanel(w.overlays);
    w.statOverlay->setObjectName("statOverlay");
    w.statOverlay->setVisible(false);
    overlayLayout->addWidget(w.statOverlay);
    w.infoOverlay = new TranslucentPanel(w.overlays);
    w.infoOverlay->setObjectName("infoOverlay");
    auto* infoLayout = new QVBoxLayout(w.infoOverlay);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    w.infoScroll = new QScrollArea(w.infoOverlay);
    w.infoScroll->setObjectName("infoScroll");
    w.infoScroll->setFrameShape(QFrame::NoFrame);
    w.infoScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w.infoScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The text takes the viewport's width: the pane's, less a scroll bar while one shows.
    w.infoScroll->setWidgetResizable(true);
    w.infoScroll->viewport()->setAutoFillBackground(false);
    w.infoText = new QLabel;
    w.infoText->setObjectName("infoText");
    w.infoText->setTextFormat(Qt::PlainText);
    w.infoText->setWordWrap(true);
    w.infoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w.infoText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    w.infoText->setAutoFillBackground(false);
    w.infoText->setFont(headerFont());
    w.infoScroll->setWidget(w.infoText);
    w.infoScroll->widget()->setAutoFillBackground(false);
    infoLayout->addWidget(w.infoScroll);
    w.infoOverlay->setVisible(false);
    overlayLayout->addWidget(w.infoOverlay);
    w.overlays->setVisible(false);

    // Drop hint, centred, in front of everything while a drag hovers.
    w.dropLayer = new QWidget(w.pane);
    w.dropLayer->setObjectName("dropLayer");
    auto* dropLayout = new QVBoxLayout(w.dropLayer);
    dropLayout->addStretch(1);
    auto* dropView = new DropView(w.dropLayer);
    dropView->setObjectName("dropView");
    dropLayout->addWidget(dropView, 0, Qt::AlignCenter);
    dropLayout->addStretch(1);
    w.dropLayer->setVisible(false);

    w.pane->layers = {w.mapColumn, w.overlays, w.dropLayer};
    w.pane->resized = [this] { layoutPane(); };

    w.loadingSheet = new LoadingSheet(this);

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

void ContentView::syncWidgets() {
    Widgets& w = *widgets_;
    const WindowState& s = state_;

    setWindowTitle(titleText(s.title));

    // Sidebar.
    w.list->setLoaded(s.loaded);
    w.list->setSelected(s.selected);
    const bool analysing = s.scheduled >= 1;
    if (analysing) {
        const double p = std::clamp(progress(), 0.0, 1.0);
        w.analysisBar->setValue(std::isnan(p) ? 0 : static_cast<int>(std::lround(p * kProgressSteps)));
    }
    w.analysis->setVisible(analysing);

    // Map column: the tool row named by `toolbar`.
    for (std::size_t i = 1; i < w.toolRows.size(); ++i)
        w.toolRows[i]->setVisible(static_cast<std::size_t>(s.toolbar) == i);

    w.mapView->updateView();
    w.cursorView->setCursorValue(s.cursor);
    if (w.cursorView->isVisible() != s.cursor.hover) {
        w.cursorView->setVisible(s.cursor.hover);
        if (s.cursor.hover)
            w.cursorView->raise();
    }
    if (s.cursor.hover)
        w.mapArea->place();

    // Colour bar: its view is made each time the bar is shown and goes when it hides.
    if (s.colorbar && !w.barView) {
        auto* bar = new render::ColorbarView;
        render::BarBindings b;
        b.colorscheme = {[this] { return state_.colorscheme; }, {}};
        b.background = {[this] { return state_.bgcolor; }, {}};
        b.barview = {[this] { return state_.barview; },
                     [this](render::ColorbarView* const& v) { write().barview = v; }};
        w.barView = std::make_unique<render::BarView>(std::move(b), bar);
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
    w.colorbarSection->setVisible(s.colorbar);

    // Overlays: at most one, as `overlay` says.
    const bool statistics = s.overlay == ShowOverlay::statview;
    const bool info = s.overlay == ShowOverlay::infoview;
    w.statOverlay->setVisible(statistics);
    if (info) {
        const QString text = s.info ? QString::fromStdString(*s.info) : QString();
        if (w.infoText->text() != text)
            w.infoText->setText(text);
    }
    w.infoOverlay->setVisible(info);
    w.overlays->setVisible(statistics || info);

    w.dropLayer->setVisible(s.targeted);
    if (s.targeted)
        w.dropLayer->raise();

    layoutPane();

    w.loadingSheet->present(s.loading);

    for (const auto& part : parts_)
        part->sync(s);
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
    // The section's watcher also sees the value the section appears with, so a count
    // that is already complete when the section first shows still ends it.
    watch<std::optional<double>>(
        Stage::progress, [this] { return state_.scheduled >= 1 ? std::optional(progress()) : std::nullopt; },
        [this](const auto&, const std::optional<double>& now) {
            if (now)
                onProgressChange();
        });
    watch<std::optional<Viewpoint>>(
        Stage::viewpoint,
        [this] {
            return state_.toolbar == ShowToolbar::orientation ? std::optional(currentViewpoint()) : std::nullopt;
        },
        [this](const auto& before, const auto& now) {
            if (before && now)
                onViewpointEdited();
        });
    watch<std::optional<data::SamplesRef>>(
        Stage::cdf,
        [this] { return state_.overlay == ShowOverlay::statview ? std::optional(state_.cdf) : std::nullopt; },
        [this](const auto& before, const auto& now) {
            if (before && now)
                onCdfChange();
        });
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
    QWidget* top = static_cast<QWidget*>(state_.mapview)->window();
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
// Change actions of the layout

void ContentView::onProgressChange() {
    if (state_.scheduled >= 1 && progress() == 1.0) {
        write().scheduled = 0;
        write().completed = 0;
    }
}

void ContentView::onCdfChange() {
    if (!state_.cdf)
        write().overlay = ShowOverlay::none;
}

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

namespace {

bool carriesFileURL(const QMimeData* mime) {
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

void ContentView::dragEnterEvent(QDragEnterEvent* event) {
    if (!carriesFileURL(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    write().targeted = true;
}

void ContentView::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesFileURL(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ContentView::dragLeaveEvent(QDragLeaveEvent* event) {
    write().targeted = false;
    event->accept();
}

void ContentView::dropEvent(QDropEvent* event) {
    write().targeted = false;
    const QMimeData* mime = event->mimeData();
    if (carriesFileURL(mime) && dropFiles(*mime))
        event->acceptProposedAction();
    else
        event->ignore();
}

}  // namespace orbelle::app
