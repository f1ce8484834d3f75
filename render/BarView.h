// The bridge between a window's state and its colour-bar view: it places a ColorbarView in
// the widget tree, keeps its scheme and background in step with the state and publishes the
// view object into the state. Same Binding approach as MapView (render/MapView.h):
//
//   render::BarBindings b;
//   b.colorscheme = {[cv] { return cv->state().colorscheme; }, {}};
//   b.background = {[cv] { return cv->state().bgcolor; }, {}};
//   b.barview = {[cv] { return cv->state().barview; },
//                [cv](render::ColorbarView* v) { cv->write().barview = v; }};
//   auto* bar = new render::ColorbarView;                      // when the bar is shown
//   barView_ = std::make_unique<render::BarView>(b, bar);
//   layout->addWidget(barView_->makeView());                   // once per bar
//   barView_->updateView();                                    // at every update
//
// When the bar is hidden the window deletes the view and clears `barview` itself.
#pragma once

#include "data/Preference.h"
#include "render/MapView.h"

#include <QColor>

namespace orbelle::render {

class ColorbarView;

struct BarBindings {
    Binding<data::ColorScheme> colorscheme;
    Binding<QColor> background;  // the window's bgcolor
    Binding<ColorbarView*> barview;
};

class BarView {
public:
    BarView(BarBindings bindings, ColorbarView* view);

    // Once per view: schedules the publication of the view into `barview` on the main
    // thread (after the current update), sets up the view's GPU objects, returns the view.
    ColorbarView* makeView();
    // At every update: the view takes the bound scheme's colour map and the background;
    // it draws a new frame only when one of them changed.
    void updateView();

    const BarBindings& bindings() const { return bindings_; }
    ColorbarView* view() const { return view_; }

private:
    BarBindings bindings_;
    ColorbarView* view_;
};

}  // namespace orbelle::render
