// The three command sets of a window's menu bar: the File menu's open and
// export requests, the View menu's appearance and display switches, and the
// "Data" menu's pickers. The View and Data items are the only writers of the
// stored settings; every item shows the value stored now, whoever wrote it.
#pragma once

#include "app/settings/Observers.h"
#include "app/window/SharedFlag.h"
#include "app/settings/StoredSetting.h"
#include "data/Preference.h"

#include <QObject>

#include <memory>
#include <span>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QKeySequence;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace orbelle::app {

// Asks the key window to open a file or to export its picture, through the two
// request flags the application shares with every window.
class FileMenus : public QObject {
    Q_OBJECT
public:
    FileMenus(std::shared_ptr<SharedFlag> askToOpen, std::shared_ptr<SharedFlag> askToSave,
              QObject* parent = nullptr);

    // Appends "Open File..." (Ctrl+O), "Export As..." (Ctrl+S) and a divider to `menu`.
    void addContent(QMenu* menu);

    // Raise the request when the application has an active window; never lower it.
    void openFile();
    void exportFile();

    QAction* openAction() const { return open_; }
    QAction* exportAction() const { return export_; }

private:
    std::shared_ptr<SharedFlag> askToOpen_;
    std::shared_ptr<SharedFlag> askToSave_;
    QAction* open_ = nullptr;
    QAction* export_ = nullptr;
};

// The View menu: the sidebar and toolbar commands of `window` and the
// appearance picker with the four display switches.
class ViewMenus : public QObject {
    Q_OBJECT
public:
    explicit ViewMenus(QMainWindow* window, QObject* parent = nullptr);

    // The stored settings of this menu, with their declared defaults.
    const StoredSetting<data::Appearance> appearance{data::Appearance::system};
    const StoredBool viewFromInside{data::keys::viewFromInside, true};
    const StoredBool showColorBar{data::keys::showColorBar, false};
    const StoredBool lightingEffects{data::keys::lighting, false};
    const StoredBool cursorReadout{data::keys::cursor, false};

    // Fills the View menu: the switches first, then the toolbar and the sidebar commands.
    void addBody(QMenu* menu);

    QMenu* appearanceMenu() const { return appearanceMenu_; }
    QAction* appearanceItem(data::Appearance appearance) const;
    QAction* viewFromInsideAction() const { return viewFromInside_; }
    QAction* lightingEffectsAction() const { return lightingEffects_; }
    QAction* showColorBarAction() const { return showColorBar_; }
    QAction* toolbarAction() const { return toolbar_; }
    QAction* customizeToolbarAction() const { return customizeToolbar_; }
    QAction* sidebarAction() const { return sidebar_; }

    // Shows the stored values (also run by the store observers).
    void refresh();

private:
    QAction* addToggle(QMenu* menu, const char* title, const StoredBool& setting, const QKeySequence& shortcut);
    void refreshWindowCommands();
    QWidget* sidebarWidget() const;
    QWidget* toolbarWidget() const;

    QMainWindow* window_;
    QMenu* appearanceMenu_ = nullptr;
    std::vector<QAction*> appearanceItems_;
    QAction* viewFromInside_ = nullptr;
    QAction* cursorReadout_ = nullptr;
    QAction* lightingEffects_ = nullptr;
    QAction* showColorBar_ = nullptr;
    QAction* toolbar_ = nullptr;
    QAction* customizeToolbar_ = nullptr;
    QAction* sidebar_ = nullptr;
    Observers observers_;
};

// The top-level "Data" menu of pickers.
class DataMenus : public QObject {
    Q_OBJECT
public:
    explicit DataMenus(QObject* parent = nullptr);

    // The stored settings of this menu. "convolution" is declared with its
    // default but no item writes it and nothing reads it.
    const StoredSetting<data::DataSource> dataSource;
    const StoredSetting<data::DataConvolution> convolution;
    const StoredSetting<data::Projection> projection;
    const StoredSetting<data::Orientation> orientation;
    const StoredSetting<data::ColorScheme> colorScheme;
    const StoredSetting<data::DataTransform> dataTransform;

    // Adds the "Data" menu to `bar` and returns it.
    QMenu* addBody(QMenuBar* bar);

    // The pickers, as submenus titled "Default Source", "Projection",
    // "Orientation", "Color Scheme" and "Transform".
    QMenu* sourcePicker() const { return source_.menu; }
    QMenu* projectionPicker() const { return projection_.menu; }
    QMenu* orientationPicker() const { return orientation_.menu; }
    QMenu* colorSchemePicker() const { return colorScheme_.menu; }
    QMenu* transformPicker() const { return transform_.menu; }

    void refresh();

private:
    struct Picker {
        QMenu* menu = nullptr;
        std::vector<QAction*> items;  // in case order
    };
    template <typename E>
    void addItems(Picker& picker, QActionGroup* group, std::span<const E> cases, const StoredSetting<E>& setting);
    template <typename E>
    static void show(const Picker& picker, const StoredSetting<E>& setting);

    Picker source_, projection_, orientation_, colorScheme_, transform_;
    Observers observers_;
};

}  // namespace orbelle::app
