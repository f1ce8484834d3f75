// The colour-bar bridge: publication of the view and the push of scheme and background.
#include "render/BarView.h"

#include "render/Colormap.h"
#include "render/ColorbarView.h"

#include <QTimer>

namespace orbelle::render {

BarView::BarView(BarBindings bindings, ColorbarView* view) : bindings_(std::move(bindings)), view_(view) {}

ColorbarView* BarView::makeView() {
    // After the current update, and only while the view still exists.
    QTimer::singleShot(0, view_, [set = bindings_.barview.set, view = view_] {
        if (set)
            set(view);
    });
    view_->awakeFromNib();
    return view_;
}

void BarView::updateView() {
    view_->setColormap(colormap(bindings_.colorscheme()));
    const auto bg = rgbaComponents(bindings_.background());
    view_->setBackground({bg[0], bg[1], bg[2], bg[3]});
}

}  // namespace orbelle::render
