/*
 * Maps a real range onto integer track positions and back. setBounds and setDoubleValue block the
 * slider's signals, so `moved` reports only changes made outside them, such as drags and keys.
 * setBounds leaves the knob's position to the next setDoubleValue, so call it first.
 */
#include "app/controls/DoubleSlider.h"

#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace orbelle::app {

DoubleSlider::DoubleSlider(int width, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setFixedWidth(width);
    setRange(0, 0);
    setPageStep(steps / 10);
    setSingleStep(steps / 100);
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        if (offers_ && moved)
            moved(valueAt(position));
    });
}

void DoubleSlider::setBounds(double lower, double upper) {
    const bool offers = std::isfinite(lower) && std::isfinite(upper) && lower <= upper;
    const int top = offers && lower < upper ? steps : 0;
    lower_ = lower;
    upper_ = upper;
    offers_ = offers;
    // Shrinking the range can clamp the position and emit valueChanged, which would pass for a
    // user's move.
    const QSignalBlocker blocker(this);
    if (maximum() != top)
        setRange(0, top);
    setEnabled(offers);
}

// Between 2 and 6, the value 3 gives (1.5 - 1) / (3 - 1) = 0.25, position 2500, which valueAt
// turns back into 3. NaN goes to the start.
void DoubleSlider::setDoubleValue(double value) {
    int position = 0;
    if (offers_ && maximum() > 0 && !std::isnan(value)) {
        // Halved, so that ends near the largest double do not overflow the span.
        const double t = (std::clamp(value, lower_, upper_) / 2 - lower_ / 2) / (upper_ / 2 - lower_ / 2);
        position = static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * steps));
    }
    const QSignalBlocker blocker(this);
    if (this->value() != position)
        setValue(position);
}

double DoubleSlider::valueAt(int position) const {
    if (maximum() <= 0)
        return lower_;
    if (position >= maximum())
        return upper_;  // the ends exactly, whatever the rounding in between
    const double t = double(position) / double(maximum());
    return std::clamp(lower_ * (1 - t) + upper_ * t, lower_, upper_);  // no overflow of the span
}

void DoubleSlider::mousePressEvent(QMouseEvent* event) {
    // `pressed_` keeps a second mouse button from reporting another start. The report precedes
    // QSlider's handling, so it arrives before the press can move the knob.
    if (isEnabled() && !pressed_) {
        pressed_ = true;
        if (editing)
            editing(true);
    }
    QSlider::mousePressEvent(event);
}

void DoubleSlider::mouseReleaseEvent(QMouseEvent* event) {
    // QSlider finishes first, so any last move comes before `editing(false)`.
    QSlider::mouseReleaseEvent(event);
    if (pressed_) {
        pressed_ = false;
        if (editing)
            editing(false);
    }
}

}  // namespace orbelle::app
