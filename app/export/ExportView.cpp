// The export sheet's widgets: made once, shown from the state at every update, and
// writing the state back only on the user's edits.
#include "app/export/ExportView.h"

#include "app/controls/NumberField.h"
#include "app/controls/NumberFormatters.h"

#include "app/window/ContentView.h"
#include "app/controls/Sheet.h"
#include "app/controls/ThemeSymbol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

namespace orbelle::app {

namespace {

// The fallback drawing in globe() uses fixed coordinates for a square of this side, centred on
// (32, 32); changing the size means changing them too.
constexpr int kSymbolSize = 64;

// "globe": the theme's globe, or a drawn one (outline, equator and a meridian).
QPixmap globe(const QPalette& palette, qreal ratio) {
    static constexpr std::array<const char*, 2> kThemeNames{"globe", "applications-internet"};
    return symbolPixmap(kThemeNames, kSymbolSize, ratio, [&palette](QPainter& painter) {
        painter.setPen(QPen(palette.color(QPalette::WindowText), 2.5));
        painter.drawEllipse(QRectF(6, 6, 52, 52));
        painter.drawEllipse(QRectF(20, 6, 24, 52));
        painter.drawLine(QPointF(6, 32), QPointF(58, 32));
        painter.drawLine(QPointF(32, 6), QPointF(32, 58));
        // Two parallels, 13 above and below the equator. The circle's radius is 26, so at that
        // height it reaches about 22.5 to either side of 32; lines from 11 to 53 end just inside
        // it.
        painter.drawLine(QPointF(11, 19), QPointF(53, 19));
        painter.drawLine(QPointF(11, 45), QPointF(53, 45));
    });
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton* sheetButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // No keyboard shortcut: Return does not press either button.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 20px; }"));
    return button;
}

}  // namespace

// Offers the factors whose oversampled width stays within maximumWidth. Dividing the limit avoids
// an overflow that width × factor could cause. With a limit of 12000, say, a width of 5000 gets 1x
// and 2x (5000 ≤ 6000) but not 3x (5000 > 4000). 1x is offered for any width, so the list is not
// empty.
std::vector<ExportView::Choice> ExportView::oversamplingChoices(std::int64_t width) {
    static constexpr Choice all[] = {{"1x", 1}, {"2x", 2}, {"3x", 3}, {"4x", 4}};
    std::vector<Choice> offered;
    for (const Choice& choice : all)
        if (choice.value == 1 || (width <= maximumWidth / choice.value))
            offered.push_back(choice);
    return offered;
}

// The shared whole-number formatter with the sheet's limits, which the sheet sets each
// time it reads a width.
NumberFormatter& ExportView::sizeFormatter() {
    NumberFormatter& formatter = integerFormatter();
    formatter.setMinimum(double(minimumWidth));
    formatter.setMaximum(double(maximumWidth));
    return formatter;
}

std::optional<std::int64_t> ExportView::parseWidth(const QString& text) {
    // Text the formatter does not accept gives no width. Going through sizeFormatter() puts the
    // sheet's limits in place before the text is read.
    const std::optional<double> value = sizeFormatter().number(text.toStdString());
    if (!value)
        return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

ExportView::ExportView(ContentView& view) : WindowPart(view) {
    sheet_ = new Sheet(&view);
    sheet_->setObjectName("exportSheet");
    // Closing the sheet counts as a cancel, so `saving` falls with it; otherwise the next sync()
    // would present the sheet again. After a confirm the flag is already down, and lowering it
    // again changes nothing.
    sheet_->closed = [this] { view_.cancelExport(); };
    auto* layout = new QVBoxLayout(sheet_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content());
}

// The sheet owns the widgets made here, so they go with it, and so do the connections that capture
// `this`.
ExportView::~ExportView() { delete sheet_; }

// A column with no spacing: title, divider, options, divider, buttons.
QWidget* ExportView::content() {
    auto* column = new QWidget(sheet_);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The title with its 20-point margin, held by a layout: a label's own contents margins
    // do not survive the style's polish.
    auto* heading = new QWidget(column);
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(20, 20, 20, 20);
    auto* title = new QLabel(QStringLiteral("Export map as PNG image..."), heading);
    title->setObjectName("exportTitle");
    QFont large = title->font();
    large.setPixelSize(26);  // the large title, 26 points of the layout
    title->setFont(large);
    headingLayout->addWidget(title);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    layout->addWidget(divider(column));

    // The options form: the globe, a flexible gap of at least 20, the options, a flexible gap.
    auto* form = new QWidget(column);
    form->setObjectName("exportForm");
    auto* row = new QHBoxLayout(form);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(0);
    auto* symbol = new QLabel(form);
    symbol->setPixmap(globe(form->palette(), form->devicePixelRatioF()));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    row->addSpacing(20);
    // This stretch and the one after the options have equal weight, so the options sit centred in
    // the width left beside the globe and the fixed gap.
    row->addStretch(1);
    row->addWidget(optionsColumn(form), 0, Qt::AlignVCenter);
    row->addStretch(1);
    layout->addWidget(form);
    layout->addWidget(divider(column));

    auto* buttons = new QWidget(column);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(10, 10, 10, 10);
    buttonRow->setSpacing(0);
    cancel_ = sheetButton(QStringLiteral("Cancel"), buttons);
    cancel_->setObjectName("exportCancel");
    export_ = sheetButton(QStringLiteral("Export"), buttons);
    export_->setObjectName("exportConfirm");
    // A copy of the palette is edited and set back. The highlight colour on the text marks Export
    // as the main action, since neither button is a default button.
    QPalette accent = export_->palette();
    accent.setColor(QPalette::ButtonText, accent.color(QPalette::Highlight));
    export_->setPalette(accent);
    buttonRow->addWidget(cancel_, 0, Qt::AlignVCenter);
    buttonRow->addSpacing(30);
    buttonRow->addWidget(export_, 0, Qt::AlignVCenter);
    layout->addWidget(buttons, 0, Qt::AlignHCenter);

    // Neither handler hides the sheet itself. Both end in `saving` being false, and sync() then
    // passes that to present(). With the sheet as context, the connections end when it is
    // destroyed.
    QObject::connect(cancel_, &QPushButton::clicked, sheet_, [this] { view_.cancelExport(); });
    QObject::connect(export_, &QPushButton::clicked, sheet_, [this] { view_.confirmExport(); });
    return column;
}

QWidget* ExportView::optionsColumn(QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widthRow(column), 0, Qt::AlignLeft);

    colorbar_ = new QCheckBox(QStringLiteral("Include colorbar"), column);
    colorbar_->setObjectName("exportColorbar");
    datarange_ = new QCheckBox(QStringLiteral("Include data limits"), column);
    datarange_->setObjectName("exportDatarange");
    withAnnotation_ = new QCheckBox(QStringLiteral("Include annotation"), column);
    withAnnotation_->setObjectName("exportWithAnnotation");
    annotation_ = new QLineEdit(column);
    annotation_->setObjectName("exportAnnotation");
    annotation_->setPlaceholderText(QStringLiteral("Annotation"));
    annotation_->setFixedWidth(215);
    // The casts give the list a single element type; a braced list of different pointer types
    // would not compile in this loop.
    for (QWidget* item : {static_cast<QWidget*>(colorbar_), static_cast<QWidget*>(datarange_),
                          static_cast<QWidget*>(withAnnotation_), static_cast<QWidget*>(annotation_)})
        layout->addWidget(item, 0, Qt::AlignLeft);

    // The colour bar is the window's own: switching it here slides it in or out behind the sheet.
    QObject::connect(colorbar_, &QCheckBox::toggled, column,
                     [this](bool on) { view_.animate([&] { view_.write().colorbar = on; }); });
    // toggled() is also emitted by setChecked(), so sync() blocks the boxes' signals while it
    // shows the state. Without that, showing a value would write it back.
    QObject::connect(datarange_, &QCheckBox::toggled, column, [this](bool on) { view_.write().withDatarange = on; });
    QObject::connect(withAnnotation_, &QCheckBox::toggled, column,
                     [this](bool on) { view_.write().withAnnotation = on; });
    QObject::connect(annotation_, &QLineEdit::textEdited, column, [this](const QString& text) {
        // Recorded before the write, so that sync() finds the field up to date and leaves it
        // alone. Calling setText() while the user types would move the cursor to the end.
        shownAnnotation_ = text.toStdString();
        view_.write().annotation = *shownAnnotation_;
    });
    return column;
}

QWidget* ExportView::widthRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Image width:"), row), 0, Qt::AlignVCenter);
    width_ = new NumberField(sizeFormatter(), QStringLiteral("Width"), 50, row);
    width_->setObjectName("exportWidth");
    width_->setCommit([this](double value) { commitWidth(static_cast<std::int64_t>(value)); });
    layout->addWidget(width_, 0, Qt::AlignVCenter);

    // The picker "@", 70 points wide with its label.
    auto* picker = new QWidget(row);
    picker->setFixedWidth(70);
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(2);
    pickerLayout->addWidget(new QLabel(QStringLiteral("@"), picker));
    oversampling_ = new QComboBox(picker);
    oversampling_->setObjectName("exportOversampling");
    pickerLayout->addWidget(oversampling_, 1);
    layout->addWidget(picker, 0, Qt::AlignVCenter);

    // activated() is emitted for the user's choice and not for setCurrentIndex(), so showing the
    // state in sync() does not come back as an edit.
    QObject::connect(oversampling_, &QComboBox::activated, row, [this](int index) {
        if (index >= 0)
            view_.write().oversampling = oversampling_->itemData(index).toLongLong();
    });
    return row;
}

// Takes a width from the field. Forgetting the shown width matters when the number is unchanged:
// if 1920 is shown and the user enters another spelling of 1920, sync() would see no difference
// and leave the typed text as it is. The reset comes before the write, so it is in place for any
// update the write sets off.
void ExportView::commitWidth(std::int64_t width) {
    shownWidth_.reset();  // the next sync shows the formatted value and the new choices
    view_.write().width = width;
}

// Brings the widgets in line with the state without writing to it. The shown width and annotation
// are remembered, so updates about something else do not disturb a field being edited.
void ExportView::sync(const WindowState& state) {
    // The choices depend on the width alone, so the picker is refilled together with the field. An
    // unrelated update leaves a half-typed width in place.
    if (!shownWidth_ || *shownWidth_ != state.width) {
        shownWidth_ = state.width;
        width_->setValue(double(state.width));
        const QSignalBlocker blockPicker(oversampling_);
        oversampling_->clear();
        for (const Choice& choice : oversamplingChoices(state.width))
            oversampling_->addItem(QString::fromLatin1(choice.label.data(), qsizetype(choice.label.size())),
                                   QVariant::fromValue<qlonglong>(choice.value));
    }
    {
        // Done on each update, since the factor can change without the width and refilling the
        // list loses the selection. If the state holds 4x and the list ends at 2x, findData()
        // gives −1, which clears the selection while the state keeps 4.
        const QSignalBlocker block(oversampling_);
        // A factor no longer offered keeps its value; the picker then shows none.
        oversampling_->setCurrentIndex(oversampling_->findData(QVariant::fromValue<qlonglong>(state.oversampling)));
    }
    const auto check = [](QCheckBox* box, bool on, bool enabled) {
        // Without the blocker, setChecked() would emit toggled() and write the state from inside
        // its own display; for the colour bar it would also start the slide animation.
        const QSignalBlocker block(box);
        box->setChecked(on);
        box->setEnabled(enabled);
    };
    check(colorbar_, state.colorbar, true);
    // The options depend on one another as the picture does: the limits need the bar, and the
    // annotation needs both. A disabled box keeps its tick, so switching the bar back on brings
    // the earlier choices back.
    check(datarange_, state.withDatarange, state.colorbar);
    check(withAnnotation_, state.withAnnotation, state.colorbar && state.withDatarange);
    annotation_->setEnabled(state.colorbar && state.withDatarange && state.withAnnotation);
    // The text is set when it differs from what the field last showed, for example after a change
    // made elsewhere in the window; an edit made in this field has already been recorded by its
    // handler.
    if (!shownAnnotation_ || *shownAnnotation_ != state.annotation) {
        shownAnnotation_ = state.annotation;
        const QSignalBlocker block(annotation_);
        annotation_->setText(QString::fromStdString(state.annotation));
    }

    // Read before present(), which may change it. The width field gets the focus as the sheet
    // opens and not on later updates, which would otherwise pull the focus away from the
    // annotation while the user types.
    const bool wasShown = sheet_->isVisible();
    sheet_->present(state.saving);
    if (state.saving && !wasShown)
        width_->setFocus(Qt::OtherFocusReason);
}

}  // namespace orbelle::app
