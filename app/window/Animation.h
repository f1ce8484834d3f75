// The default animation: tool rows and the colour bar slide in and out, overlays
// fade, in about 200 ms. A change is animated only when it is made inside
// ContentView::animate(); everything else appears and disappears at once, and so
// does everything while animations are switched off (tests do that).
#pragma once

class QWidget;

namespace orbelle::app::animation {

inline constexpr int durationMs = 200;

// Process-wide; on unless switched off.
bool enabled();
void setEnabled(bool on);

// The state a widget is going to: visible, or hidden once its animation ends.
bool shown(const QWidget* widget);

// Shows or hides `widget` like QWidget::setVisible, sliding its height (a widget in a
// vertical stack) when `animate` is true and animations are on. Repeating the target
// a widget is already going to changes nothing, so it can be called at every update.
void slide(QWidget* widget, bool visible, bool animate);
// The same with a fade of the widget's opacity (a layer over other widgets).
void fade(QWidget* widget, bool visible, bool animate);

}  // namespace orbelle::app::animation
