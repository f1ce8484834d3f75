// The two lines are centred on each other in a column that sits at the row's
// leading edge; both are plain text, so names with % or < show as they are.
// Each line is elided against the row's width, never its own, so that a long
// file name cannot push the column (and the name above it) out of the row.
#include "app/sidebar/NavigationRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace orbelle::app {

namespace {

QLabel* plainLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

}  // namespace

NavigationRow::NavigationRow(data::MapData map, QWidget* parent) : QWidget(parent), map_(std::move(map)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    name_ = plainLabel(map_.name, this);
    file_ = plainLabel(map_.file, this);
    // The footnote font: 10 points where the body text has 13.
    QFont footnote = font();
    if (footnote.pointSizeF() > 0)
        footnote.setPointSizeF(footnote.pointSizeF() * 10.0 / 13.0);
    else
        footnote.setPixelSize(std::max(1, footnote.pixelSize() * 10 / 13));
    file_->setFont(footnote);
    column->addWidget(name_, 0, Qt::AlignHCenter);
    column->addWidget(file_, 0, Qt::AlignHCenter);
    row->addLayout(column);
    row->addStretch(1);
    setToolTip(fullText());
    // Clicks go to the list underneath, which owns the selection.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString NavigationRow::nameText() const { return name_->text(); }
QString NavigationRow::fileText() const { return file_->text(); }

QString NavigationRow::fullText() const {
    return QString::fromStdString(map_.name) + QLatin1Char('\n') + QString::fromStdString(map_.file);
}

QSize NavigationRow::sizeHint() const { return {0, QWidget::sizeHint().height()}; }
QSize NavigationRow::minimumSizeHint() const { return {0, QWidget::minimumSizeHint().height()}; }

void NavigationRow::resizeEvent(QResizeEvent* event) {
    elide();
    QWidget::resizeEvent(event);
}

void NavigationRow::elide() {
    const QMargins margins = layout()->contentsMargins();
    const int available = std::max(0, width() - margins.left() - margins.right());
    for (auto [label, text] : {std::pair{name_, &map_.name}, std::pair{file_, &map_.file}}) {
        const QString whole = QString::fromStdString(*text);
        const QString shown = label->fontMetrics().elidedText(whole, Qt::ElideMiddle, available);
        if (label->text() != shown)
            label->setText(shown);
    }
}

}  // namespace orbelle::app
