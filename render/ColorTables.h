// The eight fixed colour tables, one per colour scheme: RGBA entries in 0...1,
// alpha always 1. Built once, on first use from any thread, kept for the process.
#pragma once

#include "data/Preference.h"

#include <array>
#include <vector>

namespace orbelle::render {

using ColorEntry = std::array<float, 4>;  // red, green, blue, alpha
using ColorTable = std::vector<ColorEntry>;

const ColorTable& planckTable();  // 256 entries
const ColorTable& cmbTable();     // 100
const ColorTable& greyTable();    // 100
const ColorTable& hotTable();     // 100
const ColorTable& coldTable();    // 100
const ColorTable& freqTable();    // 256
const ColorTable& grvTable();     // 100
const ColorTable& bgryTable();    // 100

const ColorTable& colorTable(data::ColorScheme scheme);

}  // namespace orbelle::render
