// The main toolbar's item table and the stored arrangement.
#include "app/toolbar/ToolbarArrangement.h"

#include "platform/DefaultsStore.h"

#include <QSet>

#include <array>

namespace orbelle::app {

namespace {

using C = ToolbarContent;
using P = ToolbarPlacement;

// The row order is the default arrangement and also decides where withItem puts an item back.
// Identifiers must be unique and free of commas, since they are stored joined by commas. Renaming
// one makes stored arrangements that name it unreadable, and they fall back to the default.
constexpr std::array<ToolbarItem, 11> kItems{{
    {"toggleSidebar", P::navigation, C::button, 0, "sidebar.left", "Toggle Sidebar", "Toggle Sidebar"},
    {"projection", P::principal, C::button, 1, "globe", "Map Projection", "Map Projection"},
    {"magnification", P::principal, C::slider, 1, "", "View Magnification", "Magnification"},
    {"orientation", P::principal, C::button, 1, "rotate.3d", "View Orientation", "View Orientation"},
    {"color", P::principal, C::button, 1, "paintpalette", "Color Scheme", "Color Scheme"},
    {"transform", P::principal, C::button, 1, "function", "Data Transform", "Data Transform"},
    {"range", P::principal, C::button, 1, "ruler", "Colorbar & Range", "Colorbar & Range"},
    {"lighting", P::principal, C::button, 1, "sun.max", "Lighting Effects", "Lighting Effects"},
    {"spacer", P::principal, C::space, 0, "", "", "Flexible Space"},
    {"statistics", P::principal, C::button, 2, "waveform.path.ecg", "Data Statistics", "Data Statistics"},
    {"info", P::principal, C::button, 2, "info.circle", "HEALPix Header", "HEALPix Header"},
}};

// The row of `id` in the table, or -1 when it is unknown.
int defaultIndex(const QString& id) {
    for (std::size_t i = 0; i < kItems.size(); ++i)
        if (id == QLatin1String(kItems[i].id))
            return int(i);
    return -1;
}

}  // namespace

std::span<const ToolbarItem> toolbarItems() { return kItems; }

const ToolbarItem* toolbarItem(const QString& id) {
    const int index = defaultIndex(id);
    return index < 0 ? nullptr : &kItems[std::size_t(index)];
}

QStringList defaultArrangement() {
    QStringList ids;
    for (const ToolbarItem& item : kItems)
        ids << QLatin1String(item.id);
    return ids;
}

// An empty list is a valid result, a bar without items; nullopt means the value is unusable. One
// unknown or repeated identifier rejects the whole value: "projection, info" gives two items,
// "info,info" gives nullopt.
std::optional<QStringList> readArrangement(const QVariant& stored) {
    QStringList ids;
    if (!stored.isValid())
        return std::nullopt;
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        // Splitting an empty text would give one empty identifier, which the loop below rejects,
        // so a bar stored without items would come back as the default.
        if (!text.trimmed().isEmpty())
            ids = text.split(QLatin1Char(','));
    } else if (stored.typeId() == QMetaType::QStringList) {
        ids = stored.toStringList();  // a hand-written list without quotes reads so
    } else {
        return std::nullopt;
    }
    QSet<QString> seen;
    for (QString& id : ids) {
        // Trims in place, so the returned list holds the clean identifiers.
        id = id.trimmed();
        if (!toolbarItem(id) || seen.contains(id))
            return std::nullopt;
        seen.insert(id);
    }
    return ids;
}

QStringList storedArrangement() {
    return readArrangement(platform::DefaultsStore::standard().objectForKey(kMainToolbarKey))
        .value_or(defaultArrangement());
}

// Nothing is checked on writing; a list with a bad identifier reads back as the default
// arrangement.
void storeArrangement(const QStringList& arrangement) {
    platform::DefaultsStore::standard().setObject(kMainToolbarKey, QVariant(arrangement.join(QLatin1Char(','))));
}

// Removes the key instead of storing a copy of the table's order.
void restoreDefaultArrangement() { platform::DefaultsStore::standard().removeObject(kMainToolbarKey); }

QStringList withItem(const QStringList& arrangement, const QString& id) {
    const int index = defaultIndex(id);
    if (index < 0 || arrangement.contains(id))
        return arrangement;
    QStringList result = arrangement;
    // Looks for the nearest earlier table row that is present and inserts after it. Adding "color"
    // to "info, projection" passes over orientation and magnification, finds projection and gives
    // "info, projection, color".
    for (int before = index - 1; before >= 0; --before) {
        const qsizetype at = result.indexOf(QLatin1String(kItems[std::size_t(before)].id));
        if (at >= 0) {
            result.insert(at + 1, id);
            return result;
        }
    }
    // No earlier row is present, so the item goes to the front, as it does for the table's first
    // row.
    result.prepend(id);
    return result;
}

// An identifier that is not in the list leaves it unchanged; removing the last one leaves an empty
// arrangement.
QStringList withoutItem(const QStringList& arrangement, const QString& id) {
    QStringList result = arrangement;
    result.removeAll(id);
    return result;
}

}  // namespace orbelle::app
