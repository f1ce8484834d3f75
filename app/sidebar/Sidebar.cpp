/*
 * Builds the window's side column, a list of maps above a progress section, and decides whether
 * that column counts as shown. A row the user selects is written into the window state, and `sync`
 * carries the state back to the list and the progress bar. The section is visible only while at
 * least one analysis is scheduled. The two free functions treat a column dragged to zero width in
 * its splitter like a hidden one, so showing it again also has to give it a width.
 */
#include "app/sidebar/Sidebar.h"

#include "app/window/ContentView.h"
#include "app/sidebar/NavigationList.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orbelle::app {

namespace {

// Steps of the analysis progress bar (QProgressBar counts in integers).
constexpr int kProgressSteps = 10000;

}  // namespace

bool sidebarShown(const QWidget* column) {
    // `isHidden` is true only for a column hidden itself, so one whose window is not on screen yet
    // still counts as shown.
    if (!column || column->isHidden())
        return false;
    const auto* splitter = qobject_cast<const QSplitter*>(column->parentWidget());
    if (!splitter)
        return true;
    const int index = splitter->indexOf(const_cast<QWidget*>(column));
    const QList<int> sizes = splitter->sizes();
    // A splitter not laid out yet (its window never shown) has no widths at all.
    const bool laidOut = std::any_of(sizes.begin(), sizes.end(), [](int size) { return size > 0; });
    // Sizes of 0 and 800 mean that the first column is dragged shut, while 0 and 0 mean no layout
    // yet and count as shown.
    return !laidOut || index < 0 || index >= sizes.size() || sizes[index] > 0;
}

void showSidebar(QWidget* column, bool shown) {
    if (!column)
        return;
    if (!shown) {
        column->setVisible(false);
        return;
    }
    column->setVisible(true);
    auto* splitter = qobject_cast<QSplitter*>(column->parentWidget());
    if (!splitter)
        return;
    const int index = splitter->indexOf(column);
    QList<int> sizes = splitter->sizes();
    // Past this test the column has width 0 while another has more, so the widest column found
    // below is never this one.
    if (index < 0 || index >= sizes.size() || sizes[index] > 0 || sidebarShown(column))
        return;
    // Dragged shut: the default width, taken from the widest of the other columns.
    const int width = std::max(column->sizeHint().width(), column->minimumSizeHint().width());
    // The total width is kept while the widest column can spare the amount: 0 and 900 with a width
    // of 160 become 160 and 740.
    const auto widest = std::max_element(sizes.begin(), sizes.end());
    *widest = std::max(0, *widest - width);
    sizes[index] = width;
    splitter->setSizes(sizes);
}

Sidebar::Sidebar(ContentView& view, QWidget* parent) : WindowPart(view), column_(new QWidget(parent)) {
    column_->setObjectName("sidebar");
    auto* layout = new QVBoxLayout(column_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    list_ = new NavigationList(column_);
    list_->setObjectName("navigationList");
    list_->setFixedWidth(160);
    // An empty id is written as well, so clearing the selection in the list clears it in the
    // state. The list does not call this for changes made by `sync`, which keeps the two from
    // answering each other.
    list_->setSelectionHandler([&view](std::optional<data::Uuid> id) { view.write().selected = id; });
    layout->addWidget(list_, 1, Qt::AlignHCenter);

    analysis_ = new QWidget(column_);
    analysis_->setObjectName("analysisSection");
    auto* analysisLayout = new QVBoxLayout(analysis_);
    analysisLayout->setContentsMargins(0, 0, 0, 0);
    analysisLayout->setSpacing(0);
    auto* divider = new QFrame(analysis_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    analysisLayout->addWidget(divider);
    auto* text = new QLabel("Analyzing Data...", analysis_);
    text->setObjectName("analysisText");
    text->setAlignment(Qt::AlignCenter);
    text->setContentsMargins(0, 5, 0, 0);
    analysisLayout->addWidget(text);
    auto* barHolder = new QWidget(analysis_);
    auto* barLayout = new QVBoxLayout(barHolder);
    barLayout->setContentsMargins(10, 0, 10, 2);
    analysisBar_ = new QProgressBar(barHolder);
    analysisBar_->setObjectName("analysisProgress");
    analysisBar_->setRange(0, kProgressSteps);
    analysisBar_->setTextVisible(false);
    barLayout->addWidget(analysisBar_);
    analysisLayout->addWidget(barHolder);
    analysis_->setVisible(false);
    layout->addWidget(analysis_);

    // The progress bar's change action. Its watcher also sees the value the section
    // appears with, so a count that is already complete when the section first shows
    // still ends it.
    view.watch<std::optional<double>>(
        ContentView::Stage::progress,
        [&view] { return view.state().scheduled >= 1 ? std::optional(view.progress()) : std::nullopt; },
        [&view](const auto&, const std::optional<double>& now) {
            // Nothing stands for no scheduled analysis; the section going away is therefore not
            // reported as progress.
            if (now)
                view.onProgressChange();
        });
}

void Sidebar::sync(const WindowState& state) {
    // Rows come before the selection, so a map that is loaded and selected in the same update is
    // found at once.
    list_->setLoaded(state.loaded);
    list_->setSelected(state.selected);
    const bool analysing = state.scheduled >= 1;
    if (analysing) {
        // At least one is scheduled here, so the divisor is not zero. With 3 of 8 completed, p is
        // 0.375 and the bar stands at 3750; a count above the schedule stops at 10000.
        const double p = std::clamp(double(state.completed) / double(state.scheduled), 0.0, 1.0);
        analysisBar_->setValue(std::isnan(p) ? 0 : static_cast<int>(std::lround(p * kProgressSteps)));
    }
    // Shown after the bar has its value, so the section does not appear with the value of an
    // earlier analysis.
    analysis_->setVisible(analysing);
}

}  // namespace orbelle::app
