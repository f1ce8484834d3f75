// One row of the sidebar list: a map's column name over the name of its file.
#pragma once

#include "data/MapData.h"

#include <QWidget>

class QLabel;

namespace orbelle::app {

class NavigationRow : public QWidget {
    Q_OBJECT
public:
    explicit NavigationRow(data::MapData map, QWidget* parent = nullptr);

    const data::MapData& map() const { return map_; }
    // The two lines as shown: the map's name and its file name, verbatim where
    // they fit the row, elided in the middle with "…" where they do not.
    QString nameText() const;
    QString fileText() const;
    // Both lines whole, one under the other: the row's tooltip.
    QString fullText() const;

    // Only the height counts: the row takes the width the list gives it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    data::MapData map_;
    QLabel* name_ = nullptr;
    QLabel* file_ = nullptr;
};

}  // namespace orbelle::app
