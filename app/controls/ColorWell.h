// A colour well: a labelled swatch of the bound colour (opacity shown over a checker
// board) that opens the colour dialog, opacity allowed, and hands the chosen colour on.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QToolButton;

namespace orbelle::app {

class ColorWell : public QWidget {
public:
    ColorWell(const QString& label, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return color_; }
    // Takes a colour as if chosen in the dialog: shows it and hands it on.
    void choose(const QColor& color);
    // The button that opens the dialog.
    QToolButton* swatch() const { return swatch_; }

    std::function<void(const QColor&)> chosen;

private:
    void openDialog();
    void paintSwatch();

    QColor color_;
    QToolButton* swatch_ = nullptr;
};

}  // namespace orbelle::app
