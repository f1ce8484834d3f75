/*
 * Shows and hides widgets at once or through a short animation of their maximum height or opacity.
 * Both ways first record the target state in a dynamic property on the widget, which also answers
 * repeated calls, and then end the animation under way. A hiding widget stays visible until its
 * animation finishes; the finish handler then hides it and removes the height limit or opacity
 * effect.
 */
#include "app/window/Animation.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVariant>
#include <QWidget>

#include <atomic>

namespace orbelle::app::animation {

namespace {

std::atomic<bool> animationsOn{true};
constexpr const char* kTarget = "orbelleShown";
constexpr const char* kAnimation = "orbelleAnimation";

// Ends the widget's running animation where it stands.
void stop(QWidget* widget) {
    // Only direct children count, so an animation belonging to a nested widget goes on. A finished
    // animation is found too, because it stays with its owner until the next change.
    if (auto* running = widget->findChild<QPropertyAnimation*>(kAnimation, Qt::FindDirectChildrenOnly)) {
        // Stopping early does not emit finished(), so the handler for the old target never runs.
        running->stop();
        delete running;
    }
}

// Sets the target; false when the widget was going there already.
bool retarget(QWidget* widget, bool visible) {
    if (shown(widget) == visible)
        return false;
    widget->setProperty(kTarget, visible);
    return true;
}

QPropertyAnimation* start(QObject* target, const char* property, QWidget* owner, const QVariant& from,
                          const QVariant& to) {
    // The owner is the widget even when the target is its opacity effect; stop() searches there.
    auto* run = new QPropertyAnimation(target, property, owner);
    run->setObjectName(kAnimation);
    run->setDuration(durationMs);
    run->setEasingCurve(QEasingCurve::InOutQuad);
    run->setStartValue(from);
    run->setEndValue(to);
    return run;
}

}  // namespace

bool enabled() { return animationsOn.load(std::memory_order_relaxed); }
void setEnabled(bool on) { animationsOn.store(on, std::memory_order_relaxed); }

bool shown(const QWidget* widget) {
    const QVariant target = widget->property(kTarget);
    // Before the first change there is no target. isHidden() then gives the widget's own state,
    // whereas isVisible() would also be false under a hidden parent.
    return target.isValid() ? target.toBool() : !widget->isHidden();
}

void slide(QWidget* widget, bool visible, bool animate) {
    if (!retarget(widget, visible))
        return;
    stop(widget);
    if (!animate || !enabled()) {
        // Removes the limit an interrupted slide may have left.
        widget->setMaximumHeight(QWIDGETSIZE_MAX);
        widget->setVisible(visible);
        return;
    }
    // A slide that is reversed midway goes on from the height reached: a row closing from 40 and
    // stopped at 18 opens again from 18.
    const int from = widget->isHidden() ? 0 : widget->height();
    const int to = visible ? widget->sizeHint().height() : 0;
    // Limited before it is shown, so a hidden row does not flash up at full height.
    widget->setMaximumHeight(from);
    widget->setVisible(true);
    QPropertyAnimation* run = start(widget, "maximumHeight", widget, from, to);
    QObject::connect(run, &QPropertyAnimation::finished, widget, [widget, visible] {
        widget->setMaximumHeight(QWIDGETSIZE_MAX);
        widget->setVisible(visible);
    });
    run->start();
}

void fade(QWidget* widget, bool visible, bool animate) {
    if (!retarget(widget, visible))
        return;
    stop(widget);
    if (!animate || !enabled()) {
        widget->setGraphicsEffect(nullptr);
        widget->setVisible(visible);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(widget->isHidden() ? 0.0 : 1.0);
    const qreal from = effect->opacity();
    widget->setGraphicsEffect(effect);  // the widget owns it
    widget->setVisible(true);
    QPropertyAnimation* run = start(effect, "opacity", widget, from, visible ? 1.0 : 0.0);
    QObject::connect(run, &QPropertyAnimation::finished, widget, [widget, visible] {
        // Dropping the effect deletes it and lets the widget paint directly again.
        widget->setGraphicsEffect(nullptr);
        widget->setVisible(visible);
    });
    run->start();
}

}  // namespace orbelle::app::animation
