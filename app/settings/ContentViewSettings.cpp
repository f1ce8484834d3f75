// A window's side of the stored settings: the observers that carry menu changes
// into the window state, the copy of the stored settings when the window is
// first shown, and the orientation presets.
#include "app/window/ContentView.h"

#include "app/settings/Observers.h"
#include "data/MapData.h"
#include "platform/DefaultsStore.h"
#include "render/Colormap.h"

#include <QPointer>

#include <array>

namespace orbelle::app {

namespace {

// Preset viewpoints (degrees) of the orientations after `free`, in declaration order.
constexpr std::array<double, 6> presetLatitudes{0, 90, -90, -60.18845577, 29.81163604, -29.81126914};
// The three tables share one index, so a preset's values stand at the same place in each: index 3
// is latitude -60.18845577, longitude 96.33723581 and azimuth 0.040679.
constexpr std::array<double, 6> presetLongitudes{0, 0, 0, 96.33723581, 96.38395884, -83.615941};
constexpr std::array<double, 6> presetAzimuths{0, 0, 0, 0.040679, 0.023278, 179.97714};

// The case whose title is exactly the given text; nothing for any other value.
template <typename E>
std::optional<E> caseOf(const QVariant& value) {
    // The type is tested before the conversion, because QVariant would turn a number into text
    // just as readily. An invalid value also gives nothing.
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return data::fromTitle<E>(value.toString().toStdString());
}

// Only a real Boolean counts: `toBool` alone would also read the number 1 or the text "yes" as
// true.
std::optional<bool> boolOf(const QVariant& value) {
    if (!value.isValid() || value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

}  // namespace

// ---- observers ------------------------------------------------------------------

void ContentView::registerObservers() {
    // A fresh registry replaces the old one, whose observers unregister as they are destroyed, so
    // a second call does not make each change arrive twice.
    auto observers = std::make_shared<Observers>();
    write().observers = observers;  // the registry held before (if any) goes now

    using Callback = void (ContentView::*)(const QVariant&);
    // The handlers share one signature, taking just the new value, so a single table can drive the
    // registration.
    static const std::array<std::pair<const char*, Callback>, 8> callbacks{{
        {data::keys::cursor, &ContentView::onCursorPreference},
        {data::keys::showColorBar, &ContentView::onShowColorBarPreference},
        {data::keys::lighting, &ContentView::onLightingPreference},
        {"projection", &ContentView::onProjectionPreference},
        {"orientation", &ContentView::onOrientationPreference},
        {"colorScheme", &ContentView::onColorSchemePreference},
        {"dataSource", &ContentView::onDataSourcePreference},
        {"dataTransform", &ContentView::onDataTransformPreference},
    }};
    for (const auto& [key, callback] : callbacks) {
        if (observers->contains(key))
            continue;
        // The callback holds the window through a QPointer, which turns null when the window is
        // destroyed; a change that comes later is then ignored.
        observers->add(std::make_shared<AppStorageObserver>(
            key, [window = QPointer<ContentView>(this), callback = callback](const QVariant&, const QVariant& newValue) {
                if (window)
                    (window.data()->*callback)(newValue);
            }));
    }
}

// Tool-row and colour-bar changes happen at once: the layout has no animation.

void ContentView::onCursorPreference(const QVariant& value) {
    // Only switching off acts here: it drops the hover at once, while switching on leaves the
    // state alone. The key window is not asked for, so each observing window does this.
    const std::optional<bool> on = boolOf(value);
    if (on && !*on)
        write().cursor.hover = false;
}

void ContentView::onShowColorBarPreference(const QVariant& value) {
    const std::optional<bool> on = boolOf(value);
    // The setting is shared but the colour bar belongs to a window, so only the key window follows
    // the change and the others keep what they show.
    if (!on || !isKeyWindow())
        return;
    animate([&] { setColorbar(*on); });
}

void ContentView::onLightingPreference(const QVariant& value) {
    // Lighting has no key-window test either: a change reaches each window that observes it.
    if (const std::optional<bool> on = boolOf(value))
        write().lighting.enabled = *on;
}

void ContentView::onProjectionPreference(const QVariant& value) {
    const auto projection = caseOf<data::Projection>(value);
    if (!projection || !isKeyWindow())
        return;
    // Only the change of tool row is wrapped in the animation; the projection itself is written
    // after it.
    animate([&] { showToolbar(ShowToolbar::projection); });
    write().projection = *projection;
}

void ContentView::onOrientationPreference(const QVariant& value) {
    const auto orientation = caseOf<data::Orientation>(value);
    if (!orientation || !isKeyWindow())
        return;
    animate([&] { showToolbar(*orientation); });
    write().orientation = *orientation;
}

void ContentView::onColorSchemePreference(const QVariant& value) {
    const auto scheme = caseOf<data::ColorScheme>(value);
    if (!scheme || !isKeyWindow())
        return;
    animate([&] { showToolbar(ShowToolbar::color); });
    takeColorScheme(*scheme);
}

// Used by the menu handler and at start-up. The scheme and its two end colours change together, so
// the end colours of the previous scheme do not carry over.
void ContentView::takeColorScheme(data::ColorScheme scheme) {
    const render::ColormapRef& colormap = render::colormap(scheme);
    WindowState& s = write();
    s.colorscheme = scheme;
    s.mincolor = colormap->firstColor();
    s.maxcolor = colormap->lastColor();
}

void ContentView::onDataSourcePreference(const QVariant& value) {
    const auto source = caseOf<data::DataSource>(value);
    if (!source || !isKeyWindow())
        return;
    // When no loaded map comes from that source, the selection stays as it is rather than being
    // cleared.
    if (const std::optional<data::Uuid> first = data::firstMapOf(state().loaded, *source))
        write().selected = first;
}

void ContentView::onDataTransformPreference(const QVariant& value) {
    const auto transform = caseOf<data::DataTransform>(value);
    if (!transform || !isKeyWindow())
        return;
    animate([&] { showToolbar(ShowToolbar::transform); });
    write().transform = *transform;
}

void ContentView::setColorbar(bool value) { write().colorbar = value; }

void ContentView::showToolbar(ShowToolbar toolbar) { write().toolbar = toolbar; }

void ContentView::showToolbar(data::Orientation orientation) {
    // `free` brings up the orientation row, and a preset brings up the projection row.
    write().toolbar = orientation == data::Orientation::free ? ShowToolbar::orientation : ShowToolbar::projection;
}

// ---- stored settings at start-up --------------------------------------------------

void ContentView::loadPreferences() {
    // Unlike the menu handlers, this neither asks for the key window nor opens a tool row. The
    // cursor and data source settings are not read here.
    const platform::DefaultsStore& store = platform::DefaultsStore::standard();
    write().colorbar = store.boolForKey(data::keys::showColorBar);
    write().lighting.enabled = store.boolForKey(data::keys::lighting);
    write().projection = data::Preference<data::Projection>::storedValue();
    write().orientation = data::Preference<data::Orientation>::storedValue();
    takeColorScheme(data::Preference<data::ColorScheme>::storedValue());
    write().transform = data::Preference<data::DataTransform>::storedValue();

    // The stored viewpoint is taken without a glide: its update runs now, while
    // spin is still false, and spin turns on a turn of the event loop later.
    if (!updating_)
        flushUpdates();
    // The queued call is tied to the window, so Qt drops it if the window is destroyed before the
    // event loop gets to it.
    QMetaObject::invokeMethod(this, &ContentView::startSpin, Qt::QueuedConnection);
}

void ContentView::startSpin() { write().spin = true; }

// ---- orientation presets -------------------------------------------------------

void ContentView::applyOrientation(data::Orientation orientation) {
    if (orientation == data::Orientation::free)
        return;
    // `free` is 0 and has no entry, so orientation 2 reads index 1: latitude 90, longitude 0,
    // azimuth 0. A new orientation needs an entry in all three tables, or the index runs past
    // their end.
    const std::size_t index = std::size_t(orientation) - 1;
    WindowState& s = write();
    s.latitude = presetLatitudes[index];
    s.longitude = presetLongitudes[index];
    s.azimuth = presetAzimuths[index];
}

// `applyOrientation` does nothing for `free`, so this switch leaves the angles just edited
// untouched.
void ContentView::onViewpointEdited() { write().orientation = data::Orientation::free; }

}  // namespace orbelle::app
