#pragma once
// The figures of the release that the catalogue is built from: the free
// edition of the icon set, release of 2025-06-11. The generator's check of
// the catalogue as a whole holds the data against them, the tests read them
// from here, and the build takes the entry count from here for the number
// of parts (catalogue/CMakeLists.txt reads the `entries` line).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace glyphora::catalogue_gen::release {

inline constexpr std::size_t entries = 2089;
inline constexpr std::array<std::size_t, 3> expected_per_family = {1407, 169, 513};  // solid, regular, brands
inline constexpr std::size_t expected_distinct_slugs = 1918;
inline constexpr std::size_t expected_distinct_times = 130;
inline constexpr std::size_t expected_svg_bytes = 1'529'029;
inline constexpr std::size_t max_keys_of_one_length = 26;

// Slugs per set of families that have them; a bit per family
// (1 solid, 2 regular, 4 brands). Sets not listed have no slug.
inline constexpr std::array<std::size_t, 8> expected_slugs_per_family_set = {
    0,     // none
    1237,  // solid only
    0,     // regular only
    168,   // solid and regular
    511,   // brands only
    1,     // solid and brands
    0,     // regular and brands
    1,     // solid, regular and brands
};
inline constexpr std::array<std::string_view, 8> family_set_names = {
    "none",          "solid only",         "regular only",        "solid and regular",
    "brands only",   "solid and brands",   "regular and brands",  "solid, regular and brands",
};

struct WidthRow {
    std::uint16_t width;
    std::array<std::size_t, 3> per_family;  // solid, regular, brands
};
inline constexpr std::array<WidthRow, 9> expected_widths = {{
    {128, {2, 0, 0}},
    {192, {4, 0, 0}},
    {256, {9, 0, 4}},
    {320, {50, 1, 12}},
    {384, {159, 22, 34}},
    {448, {206, 29, 179}},
    {512, {498, 91, 172}},
    {576, {296, 22, 46}},
    {640, {183, 4, 66}},
}};

struct Extreme {
    std::uint32_t time;
    std::array<std::string_view, 2> keys;
};
inline constexpr Extreme expected_earliest = {1721914390, {"solid/hexagon-nodes", "solid/hexagon-nodes-bolt"}};
inline constexpr Extreme expected_latest = {1749675528, {"solid/gears", "solid/icons"}};

inline constexpr std::size_t expected_shortest_svg = 148;
inline constexpr std::string_view expected_shortest_key = "solid/circle";
inline constexpr std::size_t expected_longest_svg = 8988;

// The first and last key of every part, in part order.
struct PartBounds {
    std::string_view first;
    std::string_view last;
};
inline constexpr std::array<PartBounds, 11> part_bounds = {{
    {"solid/0", "solid/book-open"},
    {"solid/book-open-reader", "solid/circle-left"},
    {"regular/circle-left", "solid/dumpster"},
    {"solid/dumpster-fire", "brands/first-order-alt"},
    {"brands/firstdraft", "brands/hips"},
    {"brands/hire-a-helper", "solid/mars-stroke"},
    {"solid/mars-stroke-right", "solid/person-pregnant"},
    {"solid/person-rays", "solid/shield-halved"},
    {"solid/shield-heart", "solid/table-cells-row-lock"},
    {"solid/table-cells-row-unlock", "solid/virus-slash"},
    {"solid/viruses", "brands/zhihu"},
}};

}  // namespace glyphora::catalogue_gen::release
