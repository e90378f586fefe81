#pragma once
// The catalogue: one entry per icon, the names derived from each entry, the
// catalogue order and its cut into lookup/binding parts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glyphora::catalogue_gen {

// Declared in catalogue family order: entries that share a slug stand in
// this order.
enum class Family : std::uint8_t { solid, regular, brands };

inline constexpr std::array<Family, 3> all_families = {Family::solid, Family::regular,
                                                       Family::brands};

std::string_view family_name(Family family) noexcept;
std::optional<Family> parse_family(std::string_view text) noexcept;

// One icon as read from the data, with the svg text built from its path.
struct Entry {
    std::size_t line = 0;  // line of the input that holds it
    Family family = Family::solid;
    std::string slug;
    std::string label;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t last_modified = 0;
    std::string path;  // the path data as read
    std::string svg;   // the complete markup around path

    // "family/slug", the text that get_icon matches.
    std::string key() const;
    // FAMILY_SLUG with "-" turned into "_", the module constant's name.
    std::string constant_name() const;
};

std::string lookup_key(Family family, std::string_view slug);
std::string constant_name(Family family, std::string_view slug);

// The label a slug must carry: pieces split at "-", a leading letter of each
// piece upper-cased, everything else unchanged, pieces joined by spaces.
std::string label_for_slug(std::string_view slug);

// <svg xmlns=... viewBox="0 0 W H"><path fill="currentColor" d="PATH"/></svg>
std::string svg_envelope(std::uint16_t width, std::uint16_t height, std::string_view path);

// True when `text` is one or more ASCII digits and nothing else.
bool digits_only(std::string_view text) noexcept;

// True when `a` stands before `b` in catalogue order: slugs of digits only
// first, by numeric value; then the other slugs by unsigned byte order (a
// prefix first); entries of one slug by family order.
bool catalogue_less(const Entry& a, const Entry& b) noexcept;

void sort_into_catalogue_order(std::vector<Entry>& entries);

inline constexpr std::size_t part_size = 200;

// The number of parts a catalogue of `entries` entries is cut into.
inline constexpr std::size_t part_count_of(std::size_t entries) noexcept {
    return (entries + part_size - 1) / part_size;
}

inline constexpr std::size_t part_of_position(std::size_t position) noexcept {
    return position / part_size;
}

// The entries of part `part` of an ordered catalogue (empty past the end).
std::span<const Entry> part_entries(std::span<const Entry> ordered, std::size_t part) noexcept;

}  // namespace glyphora::catalogue_gen
