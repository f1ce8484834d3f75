// The thin translucent material behind overlays and the read-out: the window
// colour of the current palette, partly transparent.
#pragma once

#include <QWidget>

namespace orbelle::app {

class TranslucentPanel : public QWidget {
public:
    explicit TranslucentPanel(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orbelle::app
