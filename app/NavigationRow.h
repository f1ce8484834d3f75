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
    // The two lines as shown: the map's name and its file name, verbatim.
    QString nameText() const;
    QString fileText() const;

private:
    data::MapData map_;
    QLabel* name_ = nullptr;
    QLabel* file_ = nullptr;
};

}  // namespace orbelle::app
