/*
 * Offers the projection, the viewpoint preset and the spin switch, and keeps them in step with the
 * window state. Each control's signal writes its one field. sync() goes the other way and is kept
 * silent, by selectItem() for the pickers and by a signal blocker for the check box, so showing a
 * value does not count as choosing it.
 */
#include "app/rows/ProjectionToolbar.h"

#include "app/window/ContentView.h"
#include "app/rows/ToolRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace orbelle::app {

namespace {

QString titleOf(auto value) {
    // The title is a string_view, which need not end in a zero, so its length goes along.
    const std::string_view text = data::title(value);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

ProjectionToolbar::ProjectionToolbar(ContentView& view, QWidget* place) : WindowPart(view) {
    QHBoxLayout* row = makeToolRow(place, 11, 11);

    projection_ = addPicker(row, "Projection:", 190);
    projection_->setObjectName("projectionPicker");
    for (const data::Projection p : data::Preference<data::Projection>::allCases())
        addItem(projection_, titleOf(p), int(p));
    QObject::connect(projection_, &QComboBox::currentIndexChanged, projection_, [this](int index) {
        // An index of -1 means no current item, so there is no value to read.
        if (index < 0)
            return;
        const auto p = data::Projection(projection_->itemData(index).toInt());
        if (p != view_.state().projection)
            view_.write().projection = p;
    });
    addGap(row, 30);

    // Map frame presets, ecliptic presets, then "As Specified" alone.
    orientation_ = addPicker(row, "Viewpoint:", 190);
    orientation_->setObjectName("viewpointPicker");
    for (const data::Orientation o : data::groups::mapFrameGroup())
        addItem(orientation_, titleOf(o), int(o));
    // A separator takes an index of its own, so positions in this list do not match the enum; the
    // handler and selectItem() go by item data.
    orientation_->insertSeparator(orientation_->count());
    for (const data::Orientation o : data::groups::eclipticGroup())
        addItem(orientation_, titleOf(o), int(o));
    orientation_->insertSeparator(orientation_->count());
    addItem(orientation_, titleOf(data::Orientation::free), int(data::Orientation::free));
    QObject::connect(orientation_, &QComboBox::currentIndexChanged, orientation_, [this](int index) {
        if (index < 0)
            return;
        const auto o = data::Orientation(orientation_->itemData(index).toInt());
        if (o != view_.state().orientation)
            view_.write().orientation = o;
    });
    addGap(row, 50);

    spin_ = new QCheckBox(" Spin to viewpoint", place);
    spin_->setObjectName("spinToggle");
    row->addWidget(spin_, 0, Qt::AlignVCenter);
    QObject::connect(spin_, &QCheckBox::toggled, spin_, [this](bool on) { view_.write().spin = on; });
    row->addStretch(1);
}

void ProjectionToolbar::sync(const WindowState& s) {
    selectItem(projection_, int(s.projection));
    selectItem(orientation_, int(s.orientation));
    if (spin_->isChecked() != s.spin) {
        // setChecked() emits toggled, whose handler would write the state in the middle of a sync.
        const QSignalBlocker blocker(spin_);
        spin_->setChecked(s.spin);
    }
}

}  // namespace orbelle::app
