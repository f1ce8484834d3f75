// Picking a map of a list by the quantity its column carries.
#include "data/MapData.h"

namespace orbelle::data {

std::optional<Uuid> firstMapOf(std::span<const MapData> maps, DataSource source) {
    for (const MapData& entry : maps)
        if (dataSourceFromColumn(entry.name) == source)
            return entry.id;
    return std::nullopt;
}

}  // namespace orbelle::data
