// The main toolbar's items as data, and the user's arrangement of them: which
// items show, in which order. The arrangement is one setting shared by every
// window, kept under the toolbar's identifier.
#pragma once

#include <QStringList>
#include <QVariant>

#include <optional>
#include <span>

namespace orbelle::app {

// The settings key of the arrangement: the window toolbar's identifier.
inline constexpr const char* kMainToolbarKey = "mainToolbar";

enum class ToolbarContent { button, slider, space };
enum class ToolbarPlacement { navigation, principal };

// One item of the main toolbar. `group` collects items without any look of its own:
// 0 for none, 1 for the view items (projection … lighting), 2 for the overlays.
struct ToolbarItem {
    const char* id;
    ToolbarPlacement placement;
    ToolbarContent content;
    int group;
    const char* symbol;  // the symbol name of the drawn icon; empty for none
    const char* help;    // tooltip; empty for none
    const char* name;    // how the item is called in the customisation
};

// The eleven items in their default order.
std::span<const ToolbarItem> toolbarItems();
const ToolbarItem* toolbarItem(const QString& id);

// Every item, in the default order.
QStringList defaultArrangement();

// A stored arrangement: the identifiers of the shown items in order, as one text
// with commas between them (an empty text hides every item); a list of texts is
// read as well. Absent, of another type, with an unknown or a repeated
// identifier: nothing (the caller takes the default).
std::optional<QStringList> readArrangement(const QVariant& stored);

// The arrangement in the settings store, or the default one.
QStringList storedArrangement();
void storeArrangement(const QStringList& arrangement);
// Forgets the stored arrangement: every window goes back to the default.
void restoreDefaultArrangement();

// `arrangement` with `id` shown again: it goes after the nearest item that comes
// before it in the default order and is shown, or first when there is none.
QStringList withItem(const QStringList& arrangement, const QString& id);
QStringList withoutItem(const QStringList& arrangement, const QString& id);

}  // namespace orbelle::app
