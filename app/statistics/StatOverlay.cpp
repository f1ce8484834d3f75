/*
 * Carries the window state into the statistics view and the view's range choices back out. sync()
 * hands over samples and range only while the overlay shows. A range button calls onRange, which
 * writes the window state; the view itself keeps its old range until sync() passes it the new one.
 */
#include "app/statistics/StatOverlay.h"

#include "app/window/ContentView.h"
#include "app/statistics/StatView.h"
#include "app/controls/TranslucentPanel.h"

#include <QVBoxLayout>

namespace orbelle::app {

StatOverlay::StatOverlay(ContentView& view, QWidget* overlays)
    : WindowPart(view), panel_(new TranslucentPanel(overlays)), stat_(new StatView("%+.8g", panel_)) {
    panel_->setObjectName("statOverlay");
    stat_->setObjectName("statView");
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stat_);
    panel_->setVisible(false);
    stat_->onRange = [&view](double min, double max) {
        view.write().rangemin = min;
        view.write().rangemax = max;
    };
    // While the overlay shows, samples that become absent close it.
    view.watchWhile<data::SamplesRef>(
        ContentView::Stage::cdf, [&view] { return view.state().overlay == ShowOverlay::statview; },
        [&view] { return view.state().cdf; }, [&view](const data::SamplesRef&) { view.onCdfChange(); });
}

void StatOverlay::sync(const WindowState& state) {
    const bool shown = state.overlay == ShowOverlay::statview;
    // A hidden overlay costs no redraw, and the view gets its values before the panel becomes
    // visible, so it never opens on stale ones.
    if (shown)
        stat_->setValues(state.cdf, state.rangemin, state.rangemax);
    panel_->setVisible(shown);
}

// The overlay closes when the selected map has no samples (any more).
void ContentView::onCdfChange() {
    if (!state_.cdf)
        write().overlay = ShowOverlay::none;
}

}  // namespace orbelle::app
