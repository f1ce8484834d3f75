// The main toolbar's items, their rules and their arrangement on the bar.
#include "app/toolbar/Toolbar.h"

#include "app/settings/AppStorageObserver.h"
#include "app/window/ContentView.h"
#include "app/sidebar/Sidebar.h"
#include "app/toolbar/ToolbarCustomizer.h"
#include "app/toolbar/ToolbarIcons.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace orbelle::app {

namespace {

// The zoom limits in magnification units, shared by the slider's range, the step buttons and sync,
// so that the three agree. With kSliderScale at 100 the slider runs from 0 to 1000.
constexpr double kMinMagnification = 0;
constexpr double kMaxMagnification = 10;
constexpr int kSliderWidth = 160;

QString text(const char* utf8) { return QString::fromUtf8(utf8); }
// An action's text, where "&" would otherwise mark a shortcut letter.
QString actionText(const char* utf8) { return text(utf8).replace(QLatin1Char('&'), QLatin1String("&&")); }

// An end label of the magnification slider ("－" or "＋"). Many desktop fonts lack
// these full-width forms; then the sign is drawn instead of a missing-glyph box.
class EndButton : public QToolButton {
public:
    EndButton(const QString& label, QWidget* parent) : QToolButton(parent) {
        setText(label);
        setAutoRaise(true);
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // front() needs a non-empty list, so an empty label counts as code point 0.
        const char32_t sign = text().isEmpty() ? 0 : text().toUcs4().front();
        if (QFontMetrics(font()).inFontUcs4(sign)) {
            QToolButton::paintEvent(event);
            return;
        }
        // The style still draws the button itself, so hover and pressed looks stay. The text is
        // cleared first, or the missing-glyph box would show under the strokes.
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF centre = QRectF(rect()).center();
        // Half the stroke's length is 22% of the shorter side but at least 3: a side of 20 gives
        // 4.4, a side of 12 gives 3 instead of 2.64.
        const double half = std::max(3.0, std::min(width(), height()) * 0.22);
        painter.drawLine(centre - QPointF(half, 0), centre + QPointF(half, 0));
        // The horizontal stroke is already the minus; the full-width plus gets the vertical one as
        // well.
        if (sign == U'\uFF0B')
            painter.drawLine(centre - QPointF(0, half), centre + QPointF(0, half));
    }
    QSize sizeHint() const override {
        const int side = fontMetrics().height() + 4;
        return {side, side};
    }
};

}  // namespace

// Builds an action for each table entry, shown or not, then puts the stored arrangement on the
// bar, then starts observing it.
Toolbar::Toolbar(ContentView& view, QToolBar* bar, bool havecharts)
    : WindowPart(view), bar_(bar), havecharts_(havecharts) {
    // Only the symbol shows on a button, whatever the desktop's toolbar style.
    bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(bar_, &QWidget::customContextMenuRequested, bar_, [this](const QPoint& at) {
        QMenu* menu = makeContextMenu();
        // The menu is a child of the bar, so without this flag each right click would leave one
        // more menu alive until the bar goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(bar_->mapToGlobal(at));
    });

    // What each button runs, by identifier; the symbols and help texts are the table's.
    const std::map<std::string_view, std::function<void()>> actions{
        {"toggleSidebar", [] { toggleSidebar(); }},
        {"projection", [this] { toggle(ShowToolbar::projection); }},
        {"orientation", [this] { toggle(ShowToolbar::orientation); }},
        {"color", [this] { toggle(ShowToolbar::color); }},
        {"transform", [this] { toggle(ShowToolbar::transform); }},
        {"range", [this] { toggleColorbar(); }},
        {"lighting", [this] { toggle(ShowToolbar::lighting); }},
        {"statistics", [this] { toggleStatistics(); }},
        {"info", [this] { toggleInfo(); }},
    };
    for (const ToolbarItem& entry : toolbarItems()) {
        QAction* action = nullptr;
        switch (entry.content) {
        case ToolbarContent::button:
            // at() throws for an identifier without an entry in the map above, so a new button in
            // the table needs its action added there too.
            action = button(entry.symbol, entry.help, actions.at(entry.id), bar_);
            break;
        case ToolbarContent::slider:
            action = makeSlider(entry);
            break;
        case ToolbarContent::space:
            action = makeSpacer();
            break;
        }
        // shownItems reads the identifiers back from these object names, so they must equal the
        // keys of items_.
        action->setObjectName(QLatin1String(entry.id));
        items_[QLatin1String(entry.id)] = action;
    }

    // This must follow the loop: arrange drops identifiers that items_ does not hold yet.
    arrange(storedArrangement());
    // The values handed over are ignored. Reading the store again sends each change through the
    // same checks and the same fallback to the default as the first arrangement.
    arrangementObserver_ = std::make_unique<AppStorageObserver>(
        kMainToolbarKey, [this](const QVariant&, const QVariant&) { arrange(storedArrangement()); });
    arrangementObserver_->registerWithStore();
}

// Defined here because the header only declares AppStorageObserver, and the unique_ptr needs the
// complete type to delete it.
Toolbar::~Toolbar() = default;

// The text doubles an ampersand and the tooltip does not: "Colorbar & Range" is set as "Colorbar
// && Range". The item is also the connection's context, so the stored function goes with it.
QAction* Toolbar::button(const char* symbol, const char* help, std::function<void()> action, QObject* parent) {
    auto* item = new QAction(toolbarIcon(symbol), actionText(help), parent);
    item->setToolTip(text(help));
    QObject::connect(item, &QAction::triggered, item, [action = std::move(action)] { action(); });
    return item;
}

// Flexible space with no minimum length: it takes what the other items leave.
QAction* Toolbar::makeSpacer() {
    // Created without a parent because setDefaultWidget hands the widget over to the action.
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    space->setMinimumWidth(0);
    auto* spacer = new QWidgetAction(bar_);
    spacer->setDefaultWidget(space);
    return spacer;
}

// Besides returning the action it sets slider_, which sync uses without a null check, so the table
// must keep its slider entry.
QAction* Toolbar::makeSlider(const ToolbarItem& entry) {
    const QString help = text(entry.help);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("magnificationItem"));
    box->setFixedWidth(kSliderWidth);
    box->setToolTip(help);
    box->setAccessibleName(QStringLiteral("Magnification"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // Capturing `help` by reference works because the lambda is called only inside this function.
    auto endButton = [box, &help](const QString& label) {
        auto* end = new EndButton(label, box);
        end->setToolTip(help);
        return end;
    };
    QToolButton* zoomOut = endButton(QStringLiteral("\uFF0D"));
    zoomOut->setObjectName(QStringLiteral("zoomOut"));
    QToolButton* zoomIn = endButton(QStringLiteral("\uFF0B"));
    zoomIn->setObjectName(QStringLiteral("zoomIn"));
    slider_ = new QSlider(Qt::Horizontal, box);
    slider_->setObjectName(QStringLiteral("magnificationSlider"));
    slider_->setAccessibleName(QStringLiteral("Magnification"));
    slider_->setToolTip(help);
    slider_->setRange(int(kMinMagnification * kSliderScale), int(kMaxMagnification * kSliderScale));
    // An arrow key moves the slider 10 positions, a tenth of a unit; a page step moves it 100, one
    // whole unit like the end buttons.
    slider_->setSingleStep(kSliderScale / 10);
    slider_->setPageStep(kSliderScale);
    layout->addWidget(zoomOut);
    layout->addWidget(slider_, 1);
    layout->addWidget(zoomIn);

    // Position 250 writes a magnification of 2.5. sync holds this signal back while it moves the
    // slider.
    QObject::connect(slider_, &QSlider::valueChanged, slider_,
                     [this](int value) { view_.write().magnification = double(value) / kSliderScale; });
    QObject::connect(zoomOut, &QToolButton::clicked, zoomOut, [this] { step(-1); });
    QObject::connect(zoomIn, &QToolButton::clicked, zoomIn, [this] { step(+1); });

    auto* item = new QWidgetAction(bar_);
    item->setText(QStringLiteral("Magnification"));
    item->setToolTip(help);
    item->setDefaultWidget(box);
    return item;
}

// The end labels step the zoom by one unit (a factor of two) towards their end.
void Toolbar::step(double by) {
    // Starts from the window state, not from the slider, which is rounded to hundredths. A step
    // does not snap to whole units: 2.5 becomes 3.5, while 9.6 stops at 10.
    const double now = view_.state().magnification;
    const double from = std::isfinite(now) ? now : kMinMagnification;
    view_.write().magnification = std::clamp(from + by, kMinMagnification, kMaxMagnification);
}

// items_ also holds the items that are off the bar, so their enabled state is right when they come
// back. at() throws if one of these three identifiers leaves the table.
void Toolbar::sync(const WindowState& s) {
    items_.at(QStringLiteral("lighting"))->setEnabled(s.lighting.enabled);
    items_.at(QStringLiteral("statistics"))->setEnabled(s.cdf != nullptr && havecharts_);
    items_.at(QStringLiteral("info"))->setEnabled(s.info.has_value());

    // Without the blocker, setValue would emit valueChanged and write the rounded position back
    // into the state: 1.234 would turn into 1.23.
    const QSignalBlocker block(slider_);
    // A NaN would pass through clamp and has no defined lround result, so non-finite values show
    // as the minimum; that includes positive infinity.
    const double m = std::isfinite(s.magnification)
                         ? std::clamp(s.magnification, kMinMagnification, kMaxMagnification)
                         : kMinMagnification;
    slider_->setValue(int(std::lround(m * kSliderScale)));
}

// ---- the rules --------------------------------------------------------------

void Toolbar::toggle(ShowToolbar row) {
    view_.animate([&] {
        const WindowState& s = view_.state();
        // The row closes only if it is what the user sees. With the projection row open under an
        // overlay, the first press uncovers the row and the second closes it.
        ShowToolbar next = row;
        if (s.toolbar == row && s.overlay == ShowOverlay::none)
            next = ShowToolbar::none;
        WindowState& w = view_.write();
        w.toolbar = next;
        w.overlay = ShowOverlay::none;
    });
}

void Toolbar::toggleColorbar() {
    view_.animate([&] {
        const WindowState& s = view_.state();
        // A colour bar that is on beneath an overlay stays on when the overlay closes; the next
        // press hides it.
        const bool next = s.overlay != ShowOverlay::none ? true : !s.colorbar;
        WindowState& w = view_.write();
        w.colorbar = next;
        w.overlay = ShowOverlay::none;
    });
}

void Toolbar::toggleStatistics() {
    view_.animate([&] {
        const WindowState& s = view_.state();
        if (!s.cdf)
            return;
        // The right side is evaluated first, so the overlay is read before write() is called.
        // Pressing this while the info overlay shows switches straight to the statistics, leaving
        // the tool row as it is.
        view_.write().overlay = s.overlay == ShowOverlay::statview ? ShowOverlay::none : ShowOverlay::statview;
    });
}

void Toolbar::toggleInfo() {
    view_.animate([&] {
        const WindowState& s = view_.state();
        if (!s.info)
            return;
        view_.write().overlay = s.overlay == ShowOverlay::infoview ? ShowOverlay::none : ShowOverlay::infoview;
    });
}

void Toolbar::toggleSidebar() {
    // The cast gives null when no window is active or the active one is of another type, such as a
    // dialog; then nothing happens.
    auto* window = qobject_cast<ContentView*>(QApplication::activeWindow());
    if (!window)
        return;
    if (QWidget* sidebar = window->findChild<QWidget*>(QStringLiteral("sidebar")))
        showSidebar(sidebar, !sidebarShown(sidebar));
}

// ---- arrangement --------------------------------------------------------------

QAction* Toolbar::item(const QString& id) const {
    // Null for an unknown identifier, which arrange uses as its filter.
    const auto found = items_.find(id);
    return found == items_.end() ? nullptr : found->second;
}

void Toolbar::arrange(const QStringList& arrangement) {
    QStringList known;
    for (const QString& id : arrangement)
        if (item(id))
            known << id;
    if (known == shownItems())
        return;  // taking the items off and on again would only flicker
    // actions() returns a list of its own, so removing from the bar does not disturb the loop.
    // removeAction does not delete: the bar stays the actions' parent, and they can be added again
    // below.
    for (QAction* action : bar_->actions())
        bar_->removeAction(action);
    for (const QString& id : known)
        bar_->addAction(item(id));
}

QStringList Toolbar::shownItems() const {
    QStringList ids;
    for (const QAction* action : bar_->actions())
        ids << action->objectName();
    return ids;
}

QMenu* Toolbar::makeContextMenu() {
    auto* menu = new QMenu(bar_);
    menu->setObjectName(QStringLiteral("toolbarContextMenu"));
    const QStringList shown = storedArrangement();
    for (const ToolbarItem& entry : toolbarItems()) {
        const QString id = QLatin1String(entry.id);
        QAction* check = menu->addAction(actionText(entry.name));
        check->setObjectName(id);
        check->setCheckable(true);
        // setChecked does not emit triggered, so filling in the marks stores nothing.
        check->setChecked(shown.contains(id));
        // The store is read again at the click, so a change made while the menu was open is kept.
        // The bar is not touched here; the observer rearranges it once the new value is stored.
        QObject::connect(check, &QAction::triggered, menu, [id](bool on) {
            const QStringList now = storedArrangement();
            storeArrangement(on ? withItem(now, id) : withoutItem(now, id));
        });
    }
    menu->addSeparator();
    QAction* customize = menu->addAction(QStringLiteral("Customize Toolbar..."));
    customize->setObjectName(QStringLiteral("customizeToolbar"));
    QWidget* window = bar_->QWidget::window();
    QObject::connect(customize, &QAction::triggered, bar_, [window] { ToolbarCustomizer::open(window); });
    return menu;
}

}  // namespace orbelle::app
