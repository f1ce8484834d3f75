// Recognition of a column's data source from its name.
#include "data/MapData.h"
#include "data/Preference.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace orbelle::data {
namespace {

// Checks how column names map to a data source, then how a list of maps is searched by that
// mapping. The first test pins down the exact spellings accepted, and the second pins down list
// order and the results when nothing matches. In both, no match is an empty optional, not an
// error.
TEST(DataSourceFromColumn, RecognisesTitlesAndFitsColumnNamesExactly) {
    struct Case {
        const char* column;
        std::optional<DataSource> source;
    };
    const Case cases[] = {
        {"TEMPERATURE", DataSource::i},   {"I_STOKES", DataSource::i},      {"I", DataSource::i},
        {"T", DataSource::i},             {"Temperature I", DataSource::i}, {"Q_POLARISATION", DataSource::q},
        {"Q_STOKES", DataSource::q},      {"Q", DataSource::q},             {"Polarization Q", DataSource::q},
        {"U_POLARISATION", DataSource::u}, {"U_STOKES", DataSource::u},     {"U", DataSource::u},
        {"Polarization U", DataSource::u}, {"E_POLARISATION", DataSource::e}, {"E", DataSource::e},
        {"B_POLARISATION", DataSource::b}, {"B", DataSource::b},            {"P_POLARISATION", DataSource::p},
        {"P", DataSource::p},             {"Polarization P", DataSource::p}, {"X_VECTOR", DataSource::x},
        {"X", DataSource::x},             {"Y_VECTOR", DataSource::y},      {"Y", DataSource::y},
        {"V_VECTOR", DataSource::v},      {"V", DataSource::v},             {"Vector Field V", DataSource::v},
        // E, B and P have no Stokes names; nothing is trimmed or case-folded.
        {"E_STOKES", std::nullopt},       {"temperature", std::nullopt},    {"Temperature", std::nullopt},
        {"U ", std::nullopt},             {" U", std::nullopt},             {"u", std::nullopt},
        {"", std::nullopt},               {"CHANNEL 0", std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the failing row, since every case goes through the same EXPECT_EQ.
        SCOPED_TRACE(c.column);
        EXPECT_EQ(dataSourceFromColumn(c.column), c.source);
    }
}

TEST(FirstMapOf, TakesTheFirstColumnNamingTheSourceInListOrder) {
    std::vector<MapData> maps;
    for (const char* name : {"HITS", "Q_STOKES", "TEMPERATURE", "I_STOKES", "Polarization Q"}) {
        MapData entry;
        // Each entry gets its own id, so comparing ids shows which position was chosen.
        entry.id = Uuid::make();
        entry.name = name;
        maps.push_back(entry);
    }
    EXPECT_EQ(firstMapOf(maps, DataSource::i), maps[2].id);  // not the later I_STOKES
    EXPECT_EQ(firstMapOf(maps, DataSource::q), maps[1].id);
    // A filled list without a U column and an empty list both give no id.
    EXPECT_EQ(firstMapOf(maps, DataSource::u), std::nullopt);
    EXPECT_EQ(firstMapOf({}, DataSource::i), std::nullopt);
}

}  // namespace
}  // namespace orbelle::data
