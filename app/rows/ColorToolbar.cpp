/*
 * Builds the row's controls, turns what the user picks into writes to the window state, and copies
 * that state back to the controls in sync(). A picked scheme goes to the state first; the watcher
 * on the state then loads the new end colours, so a scheme set elsewhere takes the same path.
 * `shown_` remembers the values last displayed, so that an unchanged state costs one comparison.
 */
#include "app/rows/ColorToolbar.h"

#include "app/controls/ColorWell.h"
#include "app/window/ContentView.h"
#include "app/rows/ToolRow.h"
#include "render/Colormap.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace orbelle::app {

ColorToolbar::ColorToolbar(ContentView& view, QWidget* place) : WindowPart(view) {
    QHBoxLayout* row = makeToolRow(place, 10, 9);
    scheme_ = addPicker(row, "Color Scheme:", 220);
    scheme_->setObjectName("schemePicker");
    for (const data::ColorScheme c : data::Preference<data::ColorScheme>::allCases()) {
        const std::string_view title = data::title(c);
        addItem(scheme_, QString::fromUtf8(title.data(), qsizetype(title.size())), int(c));
    }
    QObject::connect(scheme_, &QComboBox::currentIndexChanged, scheme_, [this](int index) {
        if (index < 0)
            return;
        // The enum value travels as item data, so the order of the list does not matter here.
        const auto c = data::ColorScheme(scheme_->itemData(index).toInt());
        if (c != view_.state().colorscheme)
            view_.write().colorscheme = c;
    });
    addGap(row, 30);

    // The member pointer lets one lambda serve all four colours. The inner handler copies `this`
    // and `member`, since it runs after the constructor's locals are gone.
    const auto well = [&](const char* label, const char* name, QColor WindowState::*member) {
        auto* w = new ColorWell(label, place);
        w->setObjectName(name);
        w->chosen = [this, member](const QColor& c) {
            if (view_.state().*member != c)
                view_.write().*member = c;
        };
        row->addWidget(w, 0, Qt::AlignVCenter);
        return w;
    };
    min_ = well("Min:", "minWell", &WindowState::mincolor);
    max_ = well("Max:", "maxWell", &WindowState::maxcolor);
    nan_ = well("NaN:", "nanWell", &WindowState::nancolor);
    addGap(row, 30);
    bg_ = well("Background:", "backgroundWell", &WindowState::bgcolor);
    row->addStretch(1);

    // While the row is shown, a new scheme brings its end colours as min and max.
    view_.watchWhile<data::ColorScheme>(
        ContentView::Stage::colorRow, [this] { return view_.state().toolbar == ShowToolbar::color; },
        [this] { return view_.state().colorscheme; },
        [this](data::ColorScheme now) {
            resetMinColor(now);
            resetMaxColor(now);
        });
}

void ColorToolbar::resetMinColor(data::ColorScheme scheme) {
    view_.write().mincolor = render::colormap(scheme)->firstColor();
}

void ColorToolbar::resetMaxColor(data::ColorScheme scheme) {
    view_.write().maxcolor = render::colormap(scheme)->lastColor();
}

void ColorToolbar::sync(const WindowState& s) {
    const Values now{s.colorscheme, s.mincolor, s.maxcolor, s.nancolor, s.bgcolor};
    // `shown_` is empty before the first sync and so equals nothing: the first call always fills
    // the controls.
    if (shown_ == now)
        return;
    shown_ = now;
    selectItem(scheme_, int(now.colorscheme));
    min_->setColor(now.mincolor);
    max_->setColor(now.maxcolor);
    nan_->setColor(now.nancolor);
    bg_->setColor(now.bgcolor);
}

}  // namespace orbelle::app
