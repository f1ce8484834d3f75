// Recognition of the quantity a FITS column carries, from its name or a map's listed name.
#include "data/Preference.h"

#include <array>

namespace orbelle::data {

namespace {

struct ColumnNames {
    DataSource source;
    std::array<std::string_view, 4> names;  // unused slots are empty
};

// Tried in this order; comparisons are exact, with no trimming or case folding.
constexpr std::array<ColumnNames, 9> columnNames = {{
    {DataSource::i, {"TEMPERATURE", "I_STOKES", "I", "T"}},
    {DataSource::q, {"Q_POLARISATION", "Q_STOKES", "Q"}},
    {DataSource::u, {"U_POLARISATION", "U_STOKES", "U"}},
    {DataSource::e, {"E_POLARISATION", "E"}},
    {DataSource::b, {"B_POLARISATION", "B"}},
    {DataSource::p, {"P_POLARISATION", "P"}},
    {DataSource::x, {"X_VECTOR", "X"}},
    {DataSource::y, {"Y_VECTOR", "Y"}},
    {DataSource::v, {"V_VECTOR", "V"}},
}};

}  // namespace

std::optional<DataSource> dataSourceFromColumn(std::string_view column) {
    if (auto source = Preference<DataSource>::fromTitle(column)) return source;
    for (const ColumnNames& row : columnNames)
        for (std::string_view name : row.names)
            if (!name.empty() && name == column) return row.source;
    return std::nullopt;
}

}  // namespace orbelle::data
