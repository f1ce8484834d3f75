// A continuous slider over a closed range of real numbers, on top of QSlider's
// integer positions. It writes its value only when the user moves it, and reports
// the start and the end of every press on it (the rows take the keyboard focus
// from their number fields then).
//
// A range it cannot offer, an end that is not a finite number or a lower end above
// the upper one (the bounds of a map without finite values, a range computed from
// them), leaves the track dimmed at its start: it takes no input and writes nothing.
// A range of one value (both ends equal) has a single position.
#pragma once

#include <QSlider>

#include <functional>

namespace orbelle::app {

class DoubleSlider : public QSlider {
public:
    // Positions of the track; a drag moves in steps of (upper - lower) / steps.
    static constexpr int steps = 10000;

    explicit DoubleSlider(int width, QWidget* parent = nullptr);

    void setBounds(double lower, double upper);
    // Places the knob; a value outside the range stands at its nearer end.
    void setDoubleValue(double value);
    double lower() const { return lower_; }
    double upper() const { return upper_; }
    // False while the range is one the slider cannot offer (see above).
    bool offersRange() const { return offers_; }
    // The value at a track position.
    double valueAt(int position) const;

    std::function<void(double)> moved;   // the user moved the knob to this value
    std::function<void(bool)> editing;   // a press starts (true) or ends (false)

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double lower_ = 0;
    double upper_ = 0;
    bool offers_ = true;
    bool pressed_ = false;
};

}  // namespace orbelle::app
