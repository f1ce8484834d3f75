// `loaded` only grows, so an update usually appends rows; any other change of the
// list rebuilds it. Programmatic changes are made with `syncing_` set so that they
// are not reported back as the user's selection.
#include "app/sidebar/NavigationList.h"

#include <algorithm>

namespace orbelle::app {

NavigationList::NavigationList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformItemSizes(false);
    // Rows are as wide as the list and elide what does not fit, so nothing
    // ever scrolls sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    connect(this, &QListWidget::itemSelectionChanged, this, &NavigationList::onSelectionChanged);
}

void NavigationList::appendRow(const data::MapData& map) {
    auto* item = new QListWidgetItem(this);
    auto* row = new NavigationRow(map, this);
    item->setSizeHint(row->sizeHint());
    item->setToolTip(row->fullText());  // the row lets the pointer through to the list
    setItemWidget(item, row);
    ids_.push_back(map.id);
}

void NavigationList::setLoaded(const std::vector<data::MapData>& loaded) {
    const bool grows = loaded.size() >= ids_.size() &&
                       std::equal(ids_.begin(), ids_.end(), loaded.begin(),
                                  [](const data::Uuid& id, const data::MapData& map) { return id == map.id; });
    if (grows && loaded.size() == ids_.size())
        return;
    syncing_ = true;
    if (!grows) {
        clear();
        ids_.clear();
    }
    for (std::size_t i = ids_.size(); i < loaded.size(); ++i)
        appendRow(loaded[i]);
    applySelection();
    syncing_ = false;
}

void NavigationList::setSelected(const std::optional<data::Uuid>& selected) {
    selected_ = selected;
    syncing_ = true;
    applySelection();
    syncing_ = false;
}

void NavigationList::applySelection() {
    const auto found = selected_ ? std::find(ids_.begin(), ids_.end(), *selected_) : ids_.end();
    const std::optional<data::Uuid> shown = found == ids_.end() ? std::nullopt : selected_;
    if (selectedId() == shown)
        return;
    if (!shown) {
        clearSelection();
        setCurrentRow(-1);
        return;
    }
    const int index = int(found - ids_.begin());
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(index));
}

std::optional<data::Uuid> NavigationList::selectedId() const {
    const QList<QListWidgetItem*> items = selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    const int index = row(items.front());
    if (index < 0 || std::size_t(index) >= ids_.size())
        return std::nullopt;
    return ids_[std::size_t(index)];
}

NavigationRow* NavigationList::rowAt(int index) const {
    QListWidgetItem* entry = item(index);
    return entry ? qobject_cast<NavigationRow*>(itemWidget(entry)) : nullptr;
}

void NavigationList::onSelectionChanged() {
    if (syncing_)
        return;
    selected_ = selectedId();
    if (handler_)
        handler_(selected_);
}

}  // namespace orbelle::app
