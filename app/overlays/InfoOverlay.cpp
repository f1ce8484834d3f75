#include "app/overlays/InfoOverlay.h"

#include "app/controls/TranslucentPanel.h"
#include "app/window/WindowState.h"

#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbelle::app {

namespace {

// The header text's font: the system's monospaced font, regular weight, 13 points of
// the layout (13 logical pixels here).
QFont headerFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

InfoOverlay::InfoOverlay(ContentView& view, QWidget* overlays)
    : WindowPart(view), panel_(new TranslucentPanel(overlays)), text_(new QLabel) {
    panel_->setObjectName("infoOverlay");
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(panel_);
    scroll->setObjectName("infoScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The text takes the viewport's width: the pane's, less a scroll bar while one shows.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    text_->setObjectName("infoText");
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setFont(headerFont());
    // The panel's padding around the text, inside the pane-wide frame.
    text_->setMargin(10);
    scroll->setWidget(text_);
    // The scroll area fills its widget's background by default; the panel's own
    // translucent fill is the only one.
    text_->setAutoFillBackground(false);
    layout->addWidget(scroll);
    panel_->setVisible(false);
}

void InfoOverlay::sync(const WindowState& state) {
    const bool shown = state.overlay == ShowOverlay::infoview;
    if (shown) {
        const QString text = state.info ? QString::fromStdString(*state.info) : QString();
        if (text_->text() != text)
            text_->setText(text);
    }
    panel_->setVisible(shown);
}

}  // namespace orbelle::app
