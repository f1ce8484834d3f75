// The drop hint shown over the window while files are dragged over it.
#pragma once

#include <QWidget>

class QLabel;

namespace orbelle::app {

class DropView : public QWidget {
    Q_OBJECT
public:
    explicit DropView(QWidget* parent = nullptr);

    // The hint's text, "Drop HEALPix file to load it...".
    static QString text();

protected:
    void paintEvent(QPaintEvent* event) override;
    // A new palette (the appearance changed) or screen redraws the symbol in its colours.
    void changeEvent(QEvent* event) override;

private:
    void drawSymbol();
    QLabel* image_;
};

}  // namespace orbelle::app
