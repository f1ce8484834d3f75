// One map of a loaded file as the sidebar lists it: which file, which column,
// and the map itself.
#pragma once

#include "data/CpuMap.h"
#include "data/Preference.h"
#include "data/Uuid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace orbelle::data {

struct MapData {
    Uuid id;                      // the id of `map`
    std::string file;             // last path component of the file's location
    std::string info;             // the file's whole header text
    std::string name;             // column name
    std::string unit;             // column unit
    std::int64_t channel = 0;     // 0-based column number
    std::shared_ptr<CpuMap> map;
};

// The id of the first of `maps` whose column name names `source` (dataSourceFromColumn),
// or nothing: the map a window selects for the chosen data source.
std::optional<Uuid> firstMapOf(std::span<const MapData> maps, DataSource source);

}  // namespace orbelle::data
