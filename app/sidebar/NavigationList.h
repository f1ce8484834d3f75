// The sidebar list of loaded maps: one NavigationRow per entry of the window's
// `loaded`, with single selection bound to the window's `selected`.
#pragma once

#include "app/sidebar/NavigationRow.h"
#include "data/MapData.h"
#include "data/Uuid.h"

#include <QListWidget>

#include <functional>
#include <optional>
#include <vector>

namespace orbelle::app {

class NavigationList : public QListWidget {
    Q_OBJECT
public:
    using SelectionHandler = std::function<void(std::optional<data::Uuid>)>;

    explicit NavigationList(QWidget* parent = nullptr);

    // The two bindings, brought up to date at every update. Neither calls the
    // selection handler. An id that is in no row selects nothing.
    void setLoaded(const std::vector<data::MapData>& loaded);
    void setSelected(const std::optional<data::Uuid>& selected);

    // Called when the user selects a row (its id) or clears the selection (nothing).
    void setSelectionHandler(SelectionHandler handler) { handler_ = std::move(handler); }

    // The id of the selected row, or nothing.
    std::optional<data::Uuid> selectedId() const;
    NavigationRow* rowAt(int index) const;
    int rowCount() const { return count(); }

private:
    void appendRow(const data::MapData& map);
    void applySelection();
    void onSelectionChanged();

    std::vector<data::Uuid> ids_;
    std::optional<data::Uuid> selected_;
    SelectionHandler handler_;
    bool syncing_ = false;
};

}  // namespace orbelle::app
