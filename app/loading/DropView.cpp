// A column of a 64-point document-with-arrow symbol over the hint text, on a thin
// translucent panel.
#include "app/loading/DropView.h"

#include "app/controls/ThemeSymbol.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include <array>

namespace orbelle::app {

namespace {

constexpr int kSymbolSize = 64;

// "arrow.down.doc": the theme's import icon, or a drawn page with a downward arrow.
QPixmap symbol(const QPalette& palette, qreal ratio) {
    static constexpr std::array<const char*, 1> kThemeNames{"document-import"};
    return symbolPixmap(kThemeNames, kSymbolSize, ratio, [&palette](QPainter& painter) {
        QPen pen(palette.color(QPalette::WindowText), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // The page with a folded top-right corner.
        QPainterPath page;
        page.moveTo(14, 4);
        page.lineTo(38, 4);
        page.lineTo(50, 16);
        page.lineTo(50, 60);
        page.lineTo(14, 60);
        page.closeSubpath();
        page.moveTo(38, 4);
        page.lineTo(38, 16);
        page.lineTo(50, 16);
        painter.drawPath(page);
        // The arrow.
        painter.drawLine(QPointF(32, 24), QPointF(32, 50));
        painter.drawLine(QPointF(24, 42), QPointF(32, 50));
        painter.drawLine(QPointF(40, 42), QPointF(32, 50));
    });
}

}  // namespace

QString DropView::text() { return QStringLiteral("Drop HEALPix file to load it..."); }

DropView::DropView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    image_ = new QLabel(this);
    image_->setObjectName("dropSymbol");
    image_->setAlignment(Qt::AlignCenter);
    drawSymbol();
    auto* label = new QLabel(text(), this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(image_, 0, Qt::AlignHCenter);
    column->addWidget(label, 0, Qt::AlignHCenter);
}

void DropView::drawSymbol() { image_->setPixmap(symbol(palette(), devicePixelRatioF())); }

void DropView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        drawSymbol();
}

void DropView::paintEvent(QPaintEvent*) {
    // The ultra-thin material: the window colour, mostly see-through, behind column and margin.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.55f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(material);
    painter.drawRoundedRect(rect(), 10, 10);
}

}  // namespace orbelle::app
