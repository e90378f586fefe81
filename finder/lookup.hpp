#pragma once
// The lookup behind get_icon. Keys are unique, so at most one lookup part can
// recognise a text; the generated dispatch names that part and only it is
// asked (none, when the dispatch already knows the text is no key). The plain
// walk over the parts in ascending order stays beside it as the reference
// that the dispatch is tested against: both answer the same for every text.

#include <optional>
#include <string_view>

#include "finder/dispatch.hpp"
#include "finder/parts.hpp"

namespace glyphora::finder {

inline std::optional<icon::Icon> find_icon(std::string_view key) noexcept {
    const int part = part_for_key(key);
    // The bound is checked here as well as in the tables: a wrong part number
    // must never become a call through memory past the part table.
    if (part < 0 || part >= part_count) return std::nullopt;
    return find_parts[part](key);
}

// Offers the key to find_part_0 .. find_part_10 in turn until one answers.
inline std::optional<icon::Icon> find_icon_in_order(std::string_view key) noexcept {
    for (FindPart part : find_parts) {
        if (auto record = part(key)) return record;
    }
    return std::nullopt;
}

}  // namespace glyphora::finder
