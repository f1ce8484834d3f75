/*
 * Ties the two ends of the colour range to the chosen modifier and to each other. Fields, sliders
 * and picker write the window state; watchers on that state then run the change handlers, which
 * may write the other end, and sync() brings the outcome back to the controls. One end's handler
 * can set off the other's, so their rules have to agree for the values to settle. The field
 * commits call their handler directly when the colour bar is hidden.
 */
#include "app/rows/RangeToolbar.h"

#include "app/window/ContentView.h"
#include "app/controls/DoubleSlider.h"
#include "app/rows/ToolRow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include <cmath>

namespace orbelle::app {

using data::BoundsModifier;

RangeToolbar::RangeToolbar(ContentView& view, QWidget* place) : WindowPart(view) {
    QHBoxLayout* row = makeToolRow(place, 11, 10, false);
    addGap(row, 20);

    minField_ = new NumberField(scientificFormatter(), "Min", 95, place);
    minField_->setObjectName("rangeMinField");
    // An edit committed as the row hides (the field losing the focus) comes after the
    // row's handlers have gone: the field runs its handler itself, as it then would.
    minField_->setCommit([this](double v) {
        // Compared before the write, which would make the two equal. While the colour bar is shown
        // the watcher runs rangeminChanged(), so a call here as well would only repeat it.
        const bool changed = !sameNumber(view_.state().rangemin, v);
        view_.write().rangemin = v;
        if (changed && !view_.state().colorbar)
            rangeminChanged(v);
    });
    focus_.add(minField_);
    row->addWidget(minField_, 0, Qt::AlignVCenter);

    minSlider_ = new DoubleSlider(160, place);
    minSlider_->setObjectName("rangeMinSlider");
    minSlider_->moved = [this](double v) { view_.write().rangemin = v; };
    minSlider_->editing = [this](bool) { endSliderEditing(); };
    row->addWidget(minSlider_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    picker_ = addPicker(row, "Range:", 150);
    picker_->setObjectName("rangePicker");
    QObject::connect(picker_, &QComboBox::currentIndexChanged, picker_, [this](int index) {
        if (index < 0)
            return;
        const auto m = BoundsModifier(picker_->itemData(index).toInt());
        if (m != view_.state().modifier)
            view_.write().modifier = m;
    });
    row->addStretch(1);

    maxSlider_ = new DoubleSlider(160, place);
    maxSlider_->setObjectName("rangeMaxSlider");
    maxSlider_->moved = [this](double v) { view_.write().rangemax = v; };
    maxSlider_->editing = [this](bool) { endSliderEditing(); };
    row->addWidget(maxSlider_, 0, Qt::AlignVCenter);

    maxField_ = new NumberField(scientificFormatter(), "Max", 95, place);
    maxField_->setObjectName("rangeMaxField");
    maxField_->setCommit([this](double v) {
        const bool changed = !sameNumber(view_.state().rangemax, v);
        view_.write().rangemax = v;
        if (changed && !view_.state().colorbar)
            rangemaxChanged(v);
    });
    focus_.add(maxField_);
    row->addWidget(maxField_, 0, Qt::AlignVCenter);
    addGap(row, 20);

    // The handlers exist while the row is shown, that is while the colour bar is;
    // the Min side's first, then the Max side's.
    const auto shown = [this] { return view_.state().colorbar; };
    using Stage = ContentView::Stage;
    // The modifier is watched twice so that each end has its own step. From [-2, 5], Symmetric
    // first sets rangemin to -5; the Max side then takes the larger of 5 and 5 and leaves rangemax
    // at 5.
    view_.watchWhile<BoundsModifier>(Stage::rangeRow, shown, [this] { return view_.state().modifier; },
                                     [this](BoundsModifier now) { modifierChangedMin(now); });
    view_.watchWhile<double>(Stage::rangeRow, shown, [this] { return view_.state().rangemin; },
                             [this](double now) { rangeminChanged(now); });
    view_.watchWhile<BoundsModifier>(Stage::rangeRow, shown, [this] { return view_.state().modifier; },
                                     [this](BoundsModifier now) { modifierChangedMax(now); });
    view_.watchWhile<double>(Stage::rangeRow, shown, [this] { return view_.state().rangemax; },
                             [this](double now) { rangemaxChanged(now); });
}

std::vector<BoundsModifier> RangeToolbar::modifierChoices(double datamin, double datamax) {
    std::vector<BoundsModifier> choices{BoundsModifier::full, BoundsModifier::symmetric};
    // Zero counts for neither sign: data from 0 to 8 offers no Negative. A NaN bound fails its
    // test, so its choice is left out.
    if (datamax > 0)
        choices.push_back(BoundsModifier::positive);
    if (datamin < 0)
        choices.push_back(BoundsModifier::negative);
    return choices;
}

double RangeToolbar::largerMagnitude() const {
    const double lo = std::fabs(view_.state().rangemin);
    const double hi = std::fabs(view_.state().rangemax);
    // NaN has to be sorted out first, as an ordered comparison with it is false. With both ends
    // NaN the result is NaN too, which the callers test for before they write.
    if (std::isnan(lo))
        return hi;
    if (std::isnan(hi))
        return lo;
    return lo <= hi ? hi : lo;
}

void RangeToolbar::modifierChangedMin(BoundsModifier modifier) {
    switch (modifier) {
    case BoundsModifier::full:
        if (const data::MapRef map = view_.state().map) {
            // Full also refreshes datamin from the map, so the data bound and the range end start
            // out equal. Without a map both stay as they are.
            WindowState& s = view_.write();
            s.datamin = map->min();
            s.rangemin = s.datamin;
        }
        break;
    case BoundsModifier::symmetric:
        if (const double m = largerMagnitude(); !std::isnan(m))
            view_.write().rangemin = -m;
        break;
    case BoundsModifier::positive:
        view_.write().rangemin = 0;
        break;
    // The Min end is free under Negative. If it lies above 0, as in [3, 5], the Max side's write
    // of 0 to rangemax leads to rangemaxChanged(), which pulls rangemin down to 0.
    case BoundsModifier::negative:
        break;
    }
}

void RangeToolbar::modifierChangedMax(BoundsModifier modifier) {
    switch (modifier) {
    case BoundsModifier::full:
        if (const data::MapRef map = view_.state().map) {
            WindowState& s = view_.write();
            s.datamax = map->max();
            s.rangemax = s.datamax;
        }
        break;
    case BoundsModifier::symmetric:
        if (const double m = largerMagnitude(); !std::isnan(m))
            view_.write().rangemax = m;
        break;
    case BoundsModifier::negative:
        view_.write().rangemax = 0;
        break;
    case BoundsModifier::positive:
        break;
    }
}

void RangeToolbar::rangeminChanged(double v) {
    const BoundsModifier modifier = view_.state().modifier;
    const bool symmetric = modifier == BoundsModifier::symmetric;
    // In Symmetric, -4 gives [-4, 4]. With 3 the range closes to [0, 0]: rangemin becomes 0, the
    // mirror puts rangemax at -3, and the last test lifts it to 0.
    if ((modifier == BoundsModifier::negative || symmetric) && v > 0)
        view_.write().rangemin = 0;
    // A value that is not a number is not mirrored: it would spread to the other end.
    if (symmetric && !std::isnan(v))
        view_.write().rangemax = -v;
    // Reads the state again rather than `v`, because the lines above may have changed both ends.
    // In Full, moving the minimum of [2, 5] to 7 gives [7, 7]; with a NaN end the test is false
    // and nothing moves.
    if (view_.state().rangemin > view_.state().rangemax)
        view_.write().rangemax = view_.state().rangemin;
}

void RangeToolbar::rangemaxChanged(double v) {
    const BoundsModifier modifier = view_.state().modifier;
    const bool symmetric = modifier == BoundsModifier::symmetric;
    // The counterpart of rangeminChanged(), with the maximum winning: in Full, a maximum of 1
    // typed into [2, 8] gives [1, 1].
    if ((modifier == BoundsModifier::positive || symmetric) && v < 0)
        view_.write().rangemax = 0;
    if (symmetric && !std::isnan(v))
        view_.write().rangemin = -v;
    if (view_.state().rangemin > view_.state().rangemax)
        view_.write().rangemin = view_.state().rangemax;
}

void RangeToolbar::sync(const WindowState& s) {
    const Values now{s.modifier, s.datamin, s.datamax, s.rangemin, s.rangemax};
    if (shown_ == now)
        return;
    shown_ = now;

    // Items offered for these data bounds; the list is rebuilt only when it changes.
    const std::vector<BoundsModifier> choices = modifierChoices(s.datamin, s.datamax);
    bool same = picker_->count() == int(choices.size());
    for (std::size_t i = 0; same && i < choices.size(); ++i)
        same = picker_->itemData(int(i)).toInt() == int(choices[i]);
    if (!same) {
        const QSignalBlocker blocker(picker_);
        picker_->clear();
        for (const BoundsModifier m : choices) {
            const std::string_view title = data::title(m);
            addItem(picker_, QString::fromUtf8(title.data(), qsizetype(title.size())), int(m));
        }
    }
    // A modifier missing from the list, such as Positive once datamax is 0 or less, leaves the
    // picker with no selection; the state keeps it.
    selectItem(picker_, int(s.modifier));

    const bool positive = s.modifier == BoundsModifier::positive;
    const bool negative = s.modifier == BoundsModifier::negative;
    const bool symmetric = s.modifier == BoundsModifier::symmetric;
    minField_->setEnabled(!positive);
    maxField_->setEnabled(!negative);
    // The sliders' own enabled state says whether they can offer their range.
    minSlider_->setBounds(s.datamin, symmetric || negative ? 0 : s.datamax);
    // For data from -3 to 8, Symmetric gives the sliders -3 to 0 and 0 to 8, so the two tracks
    // meet at 0.
    maxSlider_->setBounds(symmetric || positive ? 0 : s.datamin, s.datamax);
    if (positive)
        minSlider_->setEnabled(false);
    if (negative)
        maxSlider_->setEnabled(false);

    minField_->setValue(s.rangemin);
    maxField_->setValue(s.rangemax);
    minSlider_->setDoubleValue(s.rangemin);
    maxSlider_->setDoubleValue(s.rangemax);
}

}  // namespace orbelle::app
