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

// Row rules: the ranges every entry keeps.
inline constexpr std::size_t max_slug_bytes = 38;
inline constexpr std::size_t min_key_bytes = 7;
inline constexpr std::size_t max_key_bytes = 44;
inline constexpr std::size_t min_path_bytes = 48;
inline constexpr std::size_t max_path_bytes = 8888;
inline constexpr std::uint16_t icon_height = 512;
inline constexpr std::uint16_t min_width = 128;
inline constexpr std::uint16_t max_width = 640;
inline constexpr std::uint16_t width_step = 64;

// The only slugs whose solid and regular icons differ in width.
struct WidthException {
    std::string_view slug;
    std::uint16_t solid;
    std::uint16_t regular;
};
inline constexpr std::array<WidthException, 3> width_exceptions = {{
    {"chess-knight", 384, 448},
    {"face-grin-squint-tears", 576, 512},
    {"handshake", 576, 640},
}};

struct Extreme {
    std::uint32_t time;
    std::array<std::string_view, 2> keys;
};
inline constexpr Extreme expected_earliest = {1721914390, {"solid/hexagon-nodes", "solid/hexagon-nodes-bolt"}};
inline constexpr Extreme expected_latest = {1749675528, {"solid/gears", "solid/icons"}};
inline constexpr std::uint32_t earliest_time = expected_earliest.time;  // 2024-07-25 13:33:10 UTC
inline constexpr std::uint32_t latest_time = expected_latest.time;      // 2025-06-11 20:58:48 UTC

inline constexpr std::size_t expected_shortest_svg = 148;
inline constexpr std::string_view expected_shortest_key = "solid/circle";
inline constexpr std::size_t expected_longest_svg = 8988;

// Every part, in part order: its entries, how many of each family, its
// first and its last key.
struct PartRow {
    std::size_t entries;
    std::array<std::size_t, 3> per_family;  // solid, regular, brands
    std::string_view first;
    std::string_view last;
};
inline constexpr std::array<PartRow, 11> parts = {{
    {200, {150, 5, 45}, "solid/0", "solid/book-open"},
    {200, {155, 20, 25}, "solid/book-open-reader", "solid/circle-left"},
    {200, {123, 21, 56}, "regular/circle-left", "solid/dumpster"},
    {200, {120, 51, 29}, "solid/dumpster-fire", "brands/first-order-alt"},
    {200, {126, 23, 51}, "brands/firstdraft", "brands/hips"},
    {200, {134, 13, 53}, "brands/hire-a-helper", "solid/mars-stroke"},
    {200, {139, 10, 51}, "solid/mars-stroke-right", "solid/person-pregnant"},
    {200, {147, 4, 49}, "solid/person-rays", "solid/shield-halved"},
    {200, {110, 14, 76}, "solid/shield-heart", "solid/table-cells-row-lock"},
    {200, {157, 5, 38}, "solid/table-cells-row-unlock", "solid/virus-slash"},
    {89, {46, 3, 40}, "solid/viruses", "brands/zhihu"},
}};

}  // namespace glyphora::catalogue_gen::release
