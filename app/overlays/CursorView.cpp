// The read-out is a grid of two label columns and two value columns with a
// flexible gap between the angle pair and the pixel pair.
#include "app/overlays/CursorView.h"

#include "app/controls/CFormat.h"
#include "data/HpxFile.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>

#include <climits>

namespace orbelle::app {

namespace {

// Pixel numbers of the largest readable map fit the int that "%13i" takes.
static_assert(12 * data::maxNside * data::maxNside - 1 <= INT_MAX);

// The read-out font: monospaced, regular, 13 points as the desktop counts them on
// the original platform (one point per logical pixel).
QFont readoutFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    return font;
}

QLabel* makeLabel(const QString& text, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(readoutFont());
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

}  // namespace

CursorView::CursorView(std::string format, QWidget* parent) : QWidget(parent), format_(std::move(format)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setVerticalSpacing(0);
    const auto tr = [](const char* text) { return QCoreApplication::translate("CursorView", text); };
    angleLabels_ = {makeLabel(tr("Lat:"), Qt::AlignLeading, this), makeLabel(tr("Lon:"), Qt::AlignLeading, this)};
    pixelLabels_ = {makeLabel(tr("Pix:"), Qt::AlignLeading, this), makeLabel(tr("Val:"), Qt::AlignLeading, this)};
    for (int row = 0; row < 2; ++row) {
        angleTexts_[row] = makeLabel({}, Qt::AlignTrailing, this);
        pixelTexts_[row] = makeLabel({}, Qt::AlignTrailing, this);
        grid->addWidget(angleLabels_[row], row, 0);
        grid->addWidget(angleTexts_[row], row, 1);
        grid->addWidget(pixelLabels_[row], row, 3);
        grid->addWidget(pixelTexts_[row], row, 4);
    }
    grid->setColumnStretch(2, 1);  // the flexible spacer
    setCursorValue(cursor_);
}

std::array<std::string, 2> CursorView::angleValues() const {
    return {formatC(format_.c_str(), cursor_.lat), formatC(format_.c_str(), cursor_.lon)};
}

std::array<std::string, 2> CursorView::pixelValues() const {
    return {formatC("%13i", static_cast<int>(cursor_.pix)), formatC("%+.6E", cursor_.val)};
}

void CursorView::setCursorValue(const Cursor& cursor) {
    cursor_ = cursor;
    const auto angles = angleValues();
    for (int row = 0; row < 2; ++row)
        angleTexts_[row]->setText(QString::fromStdString(angles[row]));
    const bool pixel = showsPixel();
    if (pixel) {
        const auto values = pixelValues();
        for (int row = 0; row < 2; ++row)
            pixelTexts_[row]->setText(QString::fromStdString(values[row]));
    }
    for (int row = 0; row < 2; ++row) {
        pixelLabels_[row]->setVisible(pixel);
        pixelTexts_[row]->setVisible(pixel);
    }
}

}  // namespace orbelle::app
