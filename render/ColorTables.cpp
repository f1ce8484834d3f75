// The colour tables. Levels are on the 0...255 scale and stored as level / 255.
#include "render/ColorTables.h"

#include <cmath>
#include <initializer_list>

namespace orbelle::render {

namespace {

// A fixed point of a colour table: the levels it has at one row. They are doubles because the freq
// table lists fractions such as 38.25; integerRamps() cuts them to int.
struct Node {
    int row;
    double red, green, blue;
};

// Divides in double and narrows last, so level 255 becomes exactly 1. Each entry is opaque.
ColorEntry entry(double red, double green, double blue) {
    return {static_cast<float>(red / 255.0), static_cast<float>(green / 255.0), static_cast<float>(blue / 255.0),
            1.0f};
}

// Whole levels a + floor((b - a)(i - i0) / (i1 - i0)) in integer arithmetic, rounding
// toward minus infinity also when the channel falls.
ColorTable integerRamps(int rows, std::initializer_list<Node> nodes) {
    auto level = [](int a, int b, int di, int span) {
        const int num = (b - a) * di;
        int q = num / span;
        // C++ division truncates toward zero, so a falling channel with a remainder needs one more
        // step down. From 237 to 180 over 43 rows, the first step is -57 / 43 = -1, corrected to
        // -2, which gives 235. The span is positive, so the sign of num is the sign of the
        // quotient.
        if (num % span != 0 && num < 0)
            --q;
        return a + q;
    };
    // Nodes must start at row 0, end at rows - 1 and rise strictly. A gap at either end would
    // leave rows unset, and two nodes on one row would make the span zero and divide by it.
    ColorTable table(rows);
    const Node* n = nodes.begin();
    for (const Node* next = n + 1; next != nodes.end(); n = next++) {
        const int span = next->row - n->row;
        // Both ends are included, so an inner node's row is written twice, with the same level
        // each time: the full step of one segment equals the zero step of the next.
        for (int i = n->row; i <= next->row; ++i) {
            const int di = i - n->row;
            table[i] = entry(level(int(n->red), int(next->red), di, span),
                             level(int(n->green), int(next->green), di, span),
                             level(int(n->blue), int(next->blue), di, span));
        }
    }
    return table;
}

// Straight lines between the nodes; `whole` rounds each level to the nearest integer
// (the 100-row tables, whose levels between the listed rows are ours to choose),
// otherwise the exact level on the line is kept (freq).
ColorTable ramps(int rows, std::initializer_list<Node> nodes, bool whole) {
    ColorTable table(rows);
    // With `whole`, blue going from 131 to 255 over 13 rows is 140.54 at the first step and
    // becomes 141. Without it, the fraction stays.
    auto on = [whole](double a, double b, double f) {
        const double v = a + (b - a) * f;
        return whole ? std::round(v) : v;
    };
    const Node* n = nodes.begin();
    for (const Node* next = n + 1; next != nodes.end(); n = next++) {
        // Held as a double so that the division below keeps its fraction; with an int, each row
        // before the segment's end would get f = 0.
        const double span = next->row - n->row;
        // The next segment rewrites the shared row with f = 0, so inner nodes keep exactly their
        // listed levels whatever rounding f = 1 brings.
        for (int i = n->row; i <= next->row; ++i) {
            const double f = (i - n->row) / span;
            table[i] = entry(on(n->red, next->red, f), on(n->green, next->green, f), on(n->blue, next->blue, f));
        }
    }
    return table;
}

}  // namespace

// Built on the first call and kept for the process, as are the other tables, so the returned
// reference stays valid. At row 86, one row past the third node, red is 255 / 42 = 6, green stays
// 221 and blue falls to 254.
const ColorTable& planckTable() {
    static const ColorTable table = integerRamps(256, {{0, 0, 0, 255},
                                                       {42, 0, 112, 255},
                                                       {85, 0, 221, 255},
                                                       {127, 255, 237, 217},
                                                       {170, 255, 180, 0},
                                                       {212, 255, 75, 0},
                                                       {255, 100, 0, 0}});
    return table;
}

const ColorTable& greyTable() {
    static const ColorTable table = [] {
        ColorTable t(100);
        for (int i = 0; i < 100; ++i) {
            // Integer division drops the fraction: row 1 is 255 / 99 = 2, row 50 is 128, and row
            // 99 reaches 255 exactly.
            const int level = 255 * i / 99;
            t[i] = entry(level, level, level);
        }
        return t;
    }();
    return table;
}

// The one table that keeps fractional levels: at row 1 red is 10 / 13 = 0.77, not 1. Rows 76 and
// 77 list the same colour, which makes a flat step between two slopes.
const ColorTable& freqTable() {
    static const ColorTable table = ramps(256,
                                          {{0, 0, 0, 255},
                                           {13, 10, 20, 255},
                                           {26, 30, 184, 255},
                                           {39, 80, 235, 255},
                                           {52, 191, 239, 250},
                                           {65, 228, 240, 245},
                                           {76, 241, 241, 212},
                                           {77, 241, 241, 212},
                                           {88, 245, 240, 175},
                                           {101, 248, 235, 130},
                                           {114, 249.9, 204, 38.25},
                                           {127, 242.25, 153, 12.75},
                                           {140, 204, 76.5, 0},
                                           {153, 165, 32, 32},
                                           {166, 114, 0, 32},
                                           {179, 127.5, 127.5, 153},
                                           {192, 178.5, 178.5, 204},
                                           {205, 204, 204, 229.5},
                                           {218, 229.5, 229.5, 242.25},
                                           {231, 242.25, 242.25, 249.9},
                                           {244, 247.35, 247.35, 252.45},
                                           {255, 252.45, 252.45, 255}},
                                          false);
    return table;
}

// The three inner ramps span 25 rows each and move one channel by 255, or 10.2 levels a row, so
// green is 10 at row 14. The shorter end ramps only darken blue and red to 131.
const ColorTable& cmbTable() {
    static const ColorTable table = ramps(
        100, {{0, 0, 0, 131}, {13, 0, 0, 255}, {38, 0, 255, 255}, {63, 255, 255, 0}, {88, 255, 0, 0}, {99, 131, 0, 0}},
        true);
    return table;
}

// Nodes on neighbouring rows, such as 37 and 38, have nothing between them to interpolate; they
// fix where a channel starts to move. From row 38 to 73 green gains 146 over 35 rows, so row 39
// rounds to green 6 and blue 135.
const ColorTable& coldTable() {
    static const ColorTable table = ramps(100,
                                          {{0, 0, 0, 0},
                                           {37, 0, 0, 128},
                                           {38, 0, 2, 131},
                                           {73, 0, 148, 255},
                                           {74, 0, 151, 255},
                                           {75, 5, 156, 255},
                                           {99, 255, 255, 255}},
                                          true);
    return table;
}

// The channels fill in turn: red reaches 255 at row 69, while blue stays 0 through row 74 and then
// climbs to white with green.
const ColorTable& hotTable() {
    static const ColorTable table = ramps(100,
                                          {{0, 0, 0, 0},
                                           {46, 170, 0, 0},
                                           {47, 175, 1, 0},
                                           {69, 255, 107, 0},
                                           {74, 255, 132, 0},
                                           {75, 255, 137, 11},
                                           {99, 255, 255, 255}},
                                          true);
    return table;
}

// Green is not monotonic: it peaks at 150, drops to 0 at row 56 and climbs again to 255. Halfway
// along the last segment, at row 78, it is 129.5, which std::round takes away from zero to 130.
const ColorTable& bgryTable() {
    static const ColorTable table = ramps(100,
                                          {{0, 0, 0, 0},
                                           {12, 0, 0, 62},
                                           {13, 0, 3, 68},
                                           {19, 0, 50, 100},
                                           {31, 0, 146, 100},
                                           {32, 0, 150, 93},
                                           {37, 0, 150, 53},
                                           {43, 0, 141, 6},
                                           {44, 7, 137, 0},
                                           {49, 105, 105, 0},
                                           {50, 120, 100, 0},
                                           {56, 200, 0, 0},
                                           {57, 201, 4, 0},
                                           {99, 255, 255, 0}},
                                          true);
    return table;
}

// Only row 0 is black, since row 1 already has green 72. Between rows 11 and 28 red replaces
// green: row 12 holds red 15 and green 237.
const ColorTable& grvTable() {
    static const ColorTable table = ramps(100,
                                          {{0, 0, 0, 0},
                                           {1, 0, 72, 0},
                                           {5, 0, 108, 0},
                                           {11, 0, 252, 0},
                                           {28, 252, 0, 0},
                                           {29, 252, 0, 0},
                                           {78, 164, 0, 255},
                                           {85, 150, 0, 255},
                                           {86, 151, 8, 255},
                                           {92, 200, 128, 255},
                                           {98, 252, 252, 255},
                                           {99, 255, 255, 255}},
                                          true);
    return table;
}

// The row count depends on the scheme, 256 for planck and freq and 100 for the rest, so callers
// must take it from the table.
const ColorTable& colorTable(data::ColorScheme scheme) {
    switch (scheme) {
    case data::ColorScheme::planck: return planckTable();
    case data::ColorScheme::cmb: return cmbTable();
    case data::ColorScheme::grey: return greyTable();
    case data::ColorScheme::hot: return hotTable();
    case data::ColorScheme::cold: return coldTable();
    case data::ColorScheme::freq: return freqTable();
    case data::ColorScheme::grv: return grvTable();
    case data::ColorScheme::bgry: return bgryTable();
    }
    // Reached only when the value matches no case above, for instance an integer cast to the enum;
    // planck is then the fallback.
    return planckTable();
}

}  // namespace orbelle::render
