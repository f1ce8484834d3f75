/*
 * Shows one colour as a button icon and lets the user replace it. A colour set from outside stops
 * at setColor, which only repaints, while one accepted in the dialog goes through choose, which
 * also calls `chosen`. Updating the well from its bound state therefore never reports back to that
 * state.
 */
#include "app/controls/ColorWell.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace orbelle::app {

namespace {
constexpr QSize kSwatch(38, 18);
}

ColorWell::ColorWell(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, this);
    layout->addWidget(text);
    swatch_ = new QToolButton(this);
    swatch_->setAccessibleName(label);
    swatch_->setIconSize(kSwatch);
    text->setBuddy(swatch_);
    layout->addWidget(swatch_);
    connect(swatch_, &QToolButton::clicked, this, [this] { openDialog(); });
    paintSwatch();
}

void ColorWell::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    paintSwatch();
}

// `chosen` runs even when the colour equals the one shown, as setColor's early return ends only
// the repaint.
void ColorWell::choose(const QColor& color) {
    setColor(color);
    if (chosen)
        chosen(color);
}

void ColorWell::openDialog() {
    auto* dialog = new QColorDialog(color_, this);
    dialog->setOption(QColorDialog::ShowAlphaChannel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Only accepting the dialog emits colorSelected, so cancelling changes nothing.
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& c) { choose(c); });
    dialog->open();
}

void ColorWell::paintSwatch() {
    QPixmap pixmap(kSwatch);
    QPainter painter(&pixmap);
    // A checker board under the colour shows how opaque it is.
    const int cell = kSwatch.height() / 3;
    // Cells are 18 / 3 = 6 pixels, so the seventh column starts at 36 and is cut to 2.
    for (int y = 0; y < kSwatch.height(); y += cell)
        for (int x = 0; x < kSwatch.width(); x += cell)
            painter.fillRect(x, y, cell, cell, ((x + y) / cell) % 2 ? Qt::lightGray : Qt::white);
    painter.fillRect(pixmap.rect(), color_);
    painter.setPen(QColor(0, 0, 0, 90));
    // A one-pixel outline reaches one pixel past its rectangle, so the full size would lose the
    // right and bottom edges.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    painter.end();
    swatch_->setIcon(QIcon(pixmap));
}

}  // namespace orbelle::app
