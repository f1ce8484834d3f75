/*
 * Builds the controls that pick a data transform and its two parameters, and keeps them in step
 * with the window state. A user's change goes straight into that state through `view_.write()`,
 * and `sync` brings the state back to the controls. The colour of the ranked items depends on the
 * palette as well, so `sync` keeps its finding in `ranked_` and a palette change can repeat the
 * colouring without a new state.
 */
#include "app/rows/TransformToolbar.h"

#include "app/window/ContentView.h"
#include "app/controls/DoubleSlider.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPalette>
#include <QStandardItemModel>

#include <algorithm>
#include <functional>

namespace orbelle::app {

namespace {

bool inGroup(std::span<const data::DataTransform> group, data::DataTransform t) {
    return std::find(group.begin(), group.end(), t) != group.end();
}

// Calls `changed` after each palette change of the widget it filters (a change of
// appearance reaches the picker that way).
class PaletteWatcher : public QObject {
public:
    explicit PaletteWatcher(std::function<void()> changed) : changed_(std::move(changed)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange)
            changed_();
        // False lets the event go on to the picker, which still has its own handling to do.
        return false;
    }

private:
    std::function<void()> changed_;
};

}  // namespace

TransformToolbar::TransformToolbar(ContentView& view, QWidget* place) : WindowPart(view) {
    QHBoxLayout* row = makeToolRow(place, 11, 10);

    transform_ = addPicker(row, "Transform:", 190);
    transform_->setObjectName("transformPicker");
    const auto item = [this](data::DataTransform t) {
        const std::string_view text = data::formula(t);
        addItem(transform_, QString::fromUtf8(text.data(), qsizetype(text.size())), int(t));
    };
    item(data::DataTransform::none);
    // A separator takes an index of its own: `none` is at 0, this one at 1 and the first function
    // at 2. Items are therefore identified by their data, not by their position.
    transform_->insertSeparator(transform_->count());
    for (const data::DataTransform t : data::groups::functionGroup())
        item(t);
    transform_->insertSeparator(transform_->count());
    for (const data::DataTransform t : data::groups::rankedGroup())
        item(t);
    paletteWatcher_ = std::make_unique<PaletteWatcher>([this] { colourRankedItems(); });
    transform_->installEventFilter(paletteWatcher_.get());
    // Connected after the filling, since a QComboBox makes its first item current as it is added
    // and that would arrive here as a choice of `none`.
    QObject::connect(transform_, &QComboBox::currentIndexChanged, transform_, [this](int index) {
        if (index < 0)
            return;
        const auto t = data::DataTransform(transform_->itemData(index).toInt());
        if (t != view_.state().transform)
            view_.write().transform = t;
    });
    addGap(row, 30);

    // The bounds 0 and 0 hold only until `sync` sets the range from the state.
    mu_ = addSliderAndField(row, "μ:", 0, 0, scientificFormatter(), "μ", 95, focus_,
                            [this](double v) { view_.write().mu = v; });
    addGap(row, 30);
    sigma_ = addSliderAndField(row, "log σ:", -10, 10, fixedFormatter(), "σ", 55, focus_,
                               [this](double v) { view_.write().sigma = v; });
    row->addStretch(1);
}

void TransformToolbar::colourRankedItems() {
    // Empty until the first `sync`, so an earlier palette change has nothing to colour.
    if (!ranked_)
        return;
    auto* model = static_cast<QStandardItemModel*>(transform_->model());
    const QPalette palette = transform_->palette();
    const QColor colour = *ranked_ ? palette.color(QPalette::Text) : palette.color(QPalette::PlaceholderText);
    for (const data::DataTransform t : data::groups::rankedGroup()) {
        QStandardItem* item = model->item(transform_->findData(int(t)));
        // Setting a foreground changes the model, so an item that already has the colour is left
        // alone.
        if (item->foreground().color() != colour)
            item->setForeground(colour);
    }
}

bool TransformToolbar::isRanked(const WindowState& s) { return s.selected && s.ranked.contains(*s.selected); }

void TransformToolbar::sync(const WindowState& s) {
    selectItem(transform_, int(s.transform));

    // Equalized and Normalized stay selectable; their colour says whether the
    // selected map's ranked map exists yet, in the palette as it is now.
    ranked_ = isRanked(s);
    colourRankedItems();

    const bool usesMu = inGroup(data::groups::functionGroup(), s.transform);
    // For log only the μ controls are enabled, for asinh both pairs, for `none` or a ranked
    // transform neither.
    const bool usesSigma = usesMu && s.transform != data::DataTransform::log;
    mu_.slider->parentWidget()->setEnabled(usesMu);
    mu_.field->setEnabled(usesMu);
    sigma_.slider->parentWidget()->setEnabled(usesSigma);
    sigma_.field->setEnabled(usesSigma);

    // The range can change with the state, so it is set before the value to be shown in it.
    mu_.slider->setBounds(s.mumin, s.mumax);
    mu_.show(s.mu);
    sigma_.show(s.sigma);
}

}  // namespace orbelle::app
