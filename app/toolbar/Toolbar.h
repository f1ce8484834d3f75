// The content of a window's main toolbar: eleven items that open and close the
// tool rows, show the colour bar, switch the overlays, toggle the sidebar and set
// the zoom. It keeps no state of its own; the items read and write the window
// state. Which items show, and in which order, follows the stored arrangement
// (ToolbarArrangement.h), which every window observes.
#pragma once

#include "app/toolbar/ToolbarArrangement.h"
#include "app/window/WindowPart.h"
#include "app/window/WindowState.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QMenu;
class QSlider;
class QToolBar;

namespace orbelle::app {

class AppStorageObserver;

class Toolbar : public WindowPart {
public:
    // Fills `bar`. `havecharts`: the statistics chart is available (always, here).
    Toolbar(ContentView& view, QToolBar* bar, bool havecharts = true);
    ~Toolbar() override;

    void sync(const WindowState& state) override;

    // The item actions, as the items run them.
    // Opens row `row`, or closes it when it shows and no overlay does; hides the overlay.
    void toggle(ShowToolbar row);
    // Shows the colour bar when an overlay shows, else inverts it; hides the overlay.
    void toggleColorbar();
    // Switches the statistics (header-text) overlay on or off; nothing without samples (text).
    void toggleStatistics();
    void toggleInfo();
    // Shows or hides the sidebar of the application's active window, if there is one.
    static void toggleSidebar();

    // A button showing only the symbol's icon, with the help text as its tooltip.
    static QAction* button(const char* symbol, const char* help, std::function<void()> action, QObject* parent);

    // The items, by identifier, whether shown or not.
    QAction* item(const QString& id) const;
    QSlider* magnificationSlider() const { return slider_; }
    bool havecharts() const { return havecharts_; }

    // Shows the items of `arrangement`, in its order (unknown identifiers are skipped).
    void arrange(const QStringList& arrangement);
    // The identifiers of the items on the bar now, in order.
    QStringList shownItems() const;
    // The toolbar's context menu: one check item per item, and "Customize Toolbar...".
    // The caller owns it.
    QMenu* makeContextMenu();

    // Slider positions per magnification unit (the slider counts in integers).
    static constexpr int kSliderScale = 100;

private:
    QAction* makeSlider(const ToolbarItem& entry);
    QAction* makeSpacer();
    void step(double by);

    QToolBar* bar_;
    bool havecharts_;
    std::map<QString, QAction*> items_;
    QSlider* slider_ = nullptr;
    std::unique_ptr<AppStorageObserver> arrangementObserver_;
};

}  // namespace orbelle::app
