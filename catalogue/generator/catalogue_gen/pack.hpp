#pragma once
// The catalogue laid out for the module: the shared text pools and, for
// every entry, the small integers that locate its record's texts there
// (icon/packed_icon.hpp describes the form the module reads).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "catalogue_gen/catalogue.hpp"
#include "icon/packed_icon.hpp"

namespace glyphora::catalogue_gen {

struct PackedEntry {
    std::uint32_t svg_offset = 0;  // below svg_offset_limit
    std::uint8_t key_length = 0;
    std::uint16_t svg_length = 0;
    std::uint16_t name_offset = 0;
    std::uint16_t slug_offset = 0;
    std::uint16_t label_offset = 0;
    std::uint8_t slug_length = 0;
    std::uint8_t family = 0;
    std::uint8_t time = 0;
    std::uint8_t size = 0;
};

struct TextSpan {
    std::uint16_t offset = 0;
    std::uint8_t length = 0;
};

struct PackedCatalogue {
    std::string names;  // constant names, catalogue order
    std::string words;  // family names, then each distinct slug and label once
    std::string svgs;   // svg texts, catalogue order
    std::array<TextSpan, 3> families{};
    std::vector<std::uint32_t> times;                             // distinct, ascending
    std::vector<std::pair<std::uint16_t, std::uint16_t>> sizes;   // distinct (width, height), ascending
    std::vector<PackedEntry> entries;                             // catalogue order
};

// The svg offset and the key's length share a word: each field's values lie
// below its limit.
inline constexpr std::uint64_t svg_offset_limit = std::uint64_t{1} << icon::svg_offset_bits;
inline constexpr std::uint64_t key_length_limit = std::uint64_t{1} << (32 - icon::svg_offset_bits);

// Throws std::runtime_error when the catalogue does not fit the entry's
// fields (an svg text that starts at svg_offset_limit or later, another
// pool past 64 KiB, more than 256 distinct times or sizes).
PackedCatalogue pack_catalogue(std::span<const Entry> ordered);

}  // namespace glyphora::catalogue_gen
