// The File, View and Data command sets. Pickers are submenus of exclusive,
// checkable items; the items show what the store holds and write to it.
#include "app/application/Menus.h"

#include "app/sidebar/Sidebar.h"
#include "app/toolbar/ToolbarCustomizer.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QToolBar>

#include <array>

namespace orbelle::app {

namespace {

// A string_view need not end in a null character, so the length is passed along with the pointer.
QString qtitle(std::string_view title) { return QString::fromUtf8(title.data(), qsizetype(title.size())); }

// Option-Command maps to Ctrl+Alt. The key letters are given in upper case;
// the shortcuts do not need Shift. Linux desktops keep some Ctrl+Alt keys for
// themselves (T opens a terminal, L locks the screen, also Delete, Backspace,
// Tab, Escape, D, the arrows and the function keys), so those are never used here.
QKeySequence ctrlAlt(Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::ALT | key); }

// A store observer that runs `refresh` for any change of `key`.
std::shared_ptr<AppStorageObserver> refresher(const std::string& key, std::function<void()> refresh) {
    // The old and new values are dropped because `refresh` reads the settings again by itself; one
    // callback can thus serve several keys.
    return std::make_shared<AppStorageObserver>(
        key, [refresh = std::move(refresh)](const QVariant&, const QVariant&) { refresh(); });
}

}  // namespace

// ---- File ---------------------------------------------------------------------

FileMenus::FileMenus(std::shared_ptr<SharedFlag> askToOpen, std::shared_ptr<SharedFlag> askToSave, QObject* parent)
    : QObject(parent), askToOpen_(std::move(askToOpen)), askToSave_(std::move(askToSave)) {}

void FileMenus::addContent(QMenu* menu) {
    open_ = menu->addAction(QStringLiteral("Open File..."));
    open_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open_, &QAction::triggered, this, &FileMenus::openFile);
    export_ = menu->addAction(QStringLiteral("Export As..."));
    export_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(export_, &QAction::triggered, this, &FileMenus::exportFile);
    menu->addSeparator();
}

// Only raises the shared flag and names no window. The window that acts on the request lowers it;
// OrbelleApp lowers one that no window took, so that the next click counts as a change again.
void FileMenus::openFile() {
    if (QApplication::activeWindow())
        askToOpen_->set(true);
}

void FileMenus::exportFile() {
    if (QApplication::activeWindow())
        askToSave_->set(true);
}

// ---- View ---------------------------------------------------------------------

ViewMenus::ViewMenus(QMainWindow* window, QObject* parent) : QObject(parent), window_(window) {
    // Observing starts here, before addBody has made any item, so refresh and the functions it
    // calls must cope with items that are still null.
    for (const std::string* key : {&appearance.key(), &viewFromInside.key(), &showColorBar.key(),
                                   &lightingEffects.key(), &cursorReadout.key()})
        observers_.add(refresher(*key, [this] { refresh(); }));
}

// `setting` is captured by reference in the click handler, so it must live as long as this object;
// the callers pass members of it.
QAction* ViewMenus::addToggle(QMenu* menu, const char* title, const StoredBool& setting,
                              const QKeySequence& shortcut) {
    QAction* action = menu->addAction(QString::fromUtf8(title));
    action->setCheckable(true);
    action->setShortcut(shortcut);
    // A toggle writes the negation of the value it shows (Qt has already
    // flipped the check mark; refresh puts it back to the stored value).
    connect(action, &QAction::triggered, this, [this, &setting] {
        // The new value comes from the store and not from the check mark. With true stored, a
        // click clears the mark, false is written, and refresh then sets the mark from what the
        // store holds.
        setting.set(!setting.value());
        refresh();
    });
    return action;
}

void ViewMenus::addBody(QMenu* menu) {
    appearanceMenu_ = menu->addMenu(QStringLiteral("Appearance"));
    // Owned by the submenu, so it goes when the submenu does. Exclusive, so that checking one item
    // unchecks the one before.
    auto* group = new QActionGroup(appearanceMenu_);
    group->setExclusive(true);
    const auto cases = data::Preference<data::Appearance>::allCases();
    // One slot for each case, indexed by the enumerator's value and not by menu position. The
    // values must therefore run from 0 to the number of cases less one, or the store at the end of
    // the loop would fall outside the vector.
    appearanceItems_.assign(cases.size(), nullptr);
    for (const data::Appearance value : cases) {
        QAction* item = appearanceMenu_->addAction(qtitle(data::title(value)));
        item->setCheckable(true);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, value] {
            appearance.set(value);
            refresh();
        });
        appearanceItems_[std::size_t(value)] = item;
    }
    menu->addSeparator();
    viewFromInside_ = addToggle(menu, "View From Inside", viewFromInside, ctrlAlt(Qt::Key_I));
    cursorReadout_ = addToggle(menu, "Cursor Readout", cursorReadout, ctrlAlt(Qt::Key_R));
    lightingEffects_ = addToggle(menu, "Lighting Effects", lightingEffects, ctrlAlt(Qt::Key_E));  // L: lock
    menu->addSeparator();
    showColorBar_ = addToggle(menu, "Show Color Bar", showColorBar, ctrlAlt(Qt::Key_C));

    // The standard toolbar and sidebar commands.
    menu->addSeparator();
    toolbar_ = menu->addAction(QStringLiteral("Hide Toolbar"));
    toolbar_->setShortcut(ctrlAlt(Qt::Key_B));  // T: terminal
    // The toolbar is looked up at each click and not kept, so a window without one simply ignores
    // the command.
    connect(toolbar_, &QAction::triggered, this, [this] {
        if (QWidget* bar = toolbarWidget())
            bar->setVisible(!bar->isVisible());
        refreshWindowCommands();
    });
    customizeToolbar_ = menu->addAction(QStringLiteral("Customize Toolbar..."));
    connect(customizeToolbar_, &QAction::triggered, this, [this] {
        if (toolbarWidget())
            ToolbarCustomizer::open(window_);
    });
    menu->addSeparator();
    sidebar_ = menu->addAction(QStringLiteral("Hide Sidebar"));
    sidebar_->setShortcut(ctrlAlt(Qt::Key_S));
    connect(sidebar_, &QAction::triggered, this, [this] {
        if (QWidget* side = sidebarWidget())
            showSidebar(side, !sidebarShown(side));
        refreshWindowCommands();
    });
    // The store observers hear nothing when the toolbar or sidebar is shown or hidden by other
    // means, so the titles and enabled states are worked out again each time the menu opens.
    connect(menu, &QMenu::aboutToShow, this, &ViewMenus::refreshWindowCommands);
    refresh();
}

// Gives null before addBody has run, when the vector is empty, and for a value beyond the last
// case.
QAction* ViewMenus::appearanceItem(data::Appearance value) const {
    const std::size_t index = std::size_t(value);
    return index < appearanceItems_.size() ? appearanceItems_[index] : nullptr;
}

// Safe to call from the click handlers: setChecked emits toggled but not triggered, which is the
// signal they listen to, so a refresh never writes to the store.
void ViewMenus::refresh() {
    // Only the stored value's item needs setting, as the exclusive group unchecks the other.
    if (QAction* item = appearanceItem(appearance.value()))
        item->setChecked(true);
    const std::array<std::pair<QAction*, const StoredBool*>, 4> toggles{{{viewFromInside_, &viewFromInside},
                                                                         {cursorReadout_, &cursorReadout},
                                                                         {lightingEffects_, &lightingEffects},
                                                                         {showColorBar_, &showColorBar}}};
    for (const auto& [action, setting] : toggles)
        if (action)
            action->setChecked(setting->value());
    refreshWindowCommands();
}

// The window's sidebar column and main toolbar, found by their object names.
QWidget* ViewMenus::sidebarWidget() const {
    return window_ ? window_->findChild<QWidget*>(QStringLiteral("sidebar")) : nullptr;
}

// Asks for a QToolBar, so a widget of another type with the same object name is not taken for the
// toolbar.
QWidget* ViewMenus::toolbarWidget() const {
    return window_ ? window_->findChild<QToolBar*>(QStringLiteral("mainToolbar")) : nullptr;
}

void ViewMenus::refreshWindowCommands() {
    if (toolbar_) {
        const QWidget* bar = toolbarWidget();
        toolbar_->setEnabled(bar != nullptr);
        // isHidden and not isVisible: the menus are built before the window is shown, when
        // isVisible is false for all its children. The title would then read "Show Toolbar" for a
        // bar that is about to appear.
        toolbar_->setText(bar && bar->isHidden() ? QStringLiteral("Show Toolbar") : QStringLiteral("Hide Toolbar"));
    }
    if (customizeToolbar_)
        customizeToolbar_->setEnabled(toolbarWidget() != nullptr);
    if (sidebar_) {
        const QWidget* side = sidebarWidget();
        sidebar_->setEnabled(side != nullptr);
        sidebar_->setText(side && !sidebarShown(side) ? QStringLiteral("Show Sidebar") : QStringLiteral("Hide Sidebar"));
    }
}

// ---- Data ---------------------------------------------------------------------

DataMenus::DataMenus(QObject* parent) : QObject(parent) {
    // "convolution" is left unobserved: nothing shows it.
    for (const std::string* key :
         {&dataSource.key(), &projection.key(), &orientation.key(), &colorScheme.key(), &dataTransform.key()})
        observers_.add(refresher(*key, [this] { refresh(); }));
}

// Called once for each section of a picker, with the same `group` each time, so the choice stays
// exclusive across the dividers.
template <typename E>
void DataMenus::addItems(Picker& picker, QActionGroup* group, std::span<const E> cases,
                         const StoredSetting<E>& setting) {
    // Sized for all cases of E, not just those in `cases`. The first call makes the slots; later
    // calls for the same picker ask for the same size and so keep the items already placed.
    picker.items.resize(data::Preference<E>::allCases().size(), nullptr);
    for (const E value : cases) {
        QAction* item = picker.menu->addAction(qtitle(data::title(value)));
        item->setCheckable(true);
        group->addAction(item);
        // `setting` is held by reference and must be a member of this object, while `value` is
        // copied because the loop variable ends with its pass.
        connect(item, &QAction::triggered, this, [this, &setting, value] {
            setting.set(value);
            refresh();
        });
        picker.items[std::size_t(value)] = item;
    }
}

template <typename E>
void DataMenus::show(const Picker& picker, const StoredSetting<E>& setting) {
    // A value with no item, or a picker not yet filled, changes nothing: the marks stay as they
    // were.
    const std::size_t index = std::size_t(setting.value());
    if (index < picker.items.size() && picker.items[index])
        picker.items[index]->setChecked(true);
}

QMenu* DataMenus::addBody(QMenuBar* bar) {
    QMenu* menu = bar->addMenu(QStringLiteral("Data"));
    // Makes the submenu and returns its exclusive group, which the submenu owns. That is why
    // `group` below can be reused for the next picker without losing the former one.
    auto makePicker = [menu](Picker& picker, const char* title) {
        picker.menu = menu->addMenu(QString::fromUtf8(title));
        auto* group = new QActionGroup(picker.menu);
        group->setExclusive(true);
        return group;
    };
    namespace g = data::groups;
    using data::Preference;

    // Three sections, one group: choosing an item from the vector section unchecks one chosen in
    // the temperature section.
    QActionGroup* group = makePicker(source_, "Default Source");
    addItems(source_, group, g::temperatureGroup(), dataSource);
    source_.menu->addSeparator();
    addItems(source_, group, g::polarizationGroup(), dataSource);
    source_.menu->addSeparator();
    addItems(source_, group, g::vectorGroup(), dataSource);
    menu->addSeparator();

    group = makePicker(projection_, "Projection");
    addItems(projection_, group, Preference<data::Projection>::allCases(), projection);

    group = makePicker(orientation_, "Orientation");
    addItems(orientation_, group, g::mapFrameGroup(), orientation);
    orientation_.menu->addSeparator();
    addItems(orientation_, group, g::eclipticGroup(), orientation);
    orientation_.menu->addSeparator();
    static constexpr std::array freeOnly{data::Orientation::free};
    // The span is written out because E cannot be deduced from a std::array, only from a span. The
    // array is read during the call and not kept.
    addItems(orientation_, group, std::span<const data::Orientation>(freeOnly), orientation);

    group = makePicker(colorScheme_, "Color Scheme");
    addItems(colorScheme_, group, Preference<data::ColorScheme>::allCases(), colorScheme);
    menu->addSeparator();

    group = makePicker(transform_, "Transform");
    static constexpr std::array noneOnly{data::DataTransform::none};
    addItems(transform_, group, std::span<const data::DataTransform>(noneOnly), dataTransform);
    transform_.menu->addSeparator();
    addItems(transform_, group, g::functionGroup(), dataTransform);
    transform_.menu->addSeparator();
    addItems(transform_, group, g::rankedGroup(), dataTransform);

    // Sets the first check marks. It comes after every picker is filled, since show passes over
    // slots that are still null.
    refresh();
    return menu;
}

// Any observed key refreshes all five pickers, which is harmless for the unchanged ones: checking
// an item that is already checked does nothing.
void DataMenus::refresh() {
    show(source_, dataSource);
    show(projection_, projection);
    show(orientation_, orientation);
    show(colorScheme_, colorScheme);
    show(transform_, dataTransform);
}

}  // namespace orbelle::app
