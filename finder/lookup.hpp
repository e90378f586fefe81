#pragma once
// The lookup behind get_icon. The generated dispatch (find_entry) hashes the
// text once and names the one lookup entry that can have it as its key; one
// comparison with that key decides. The plain walk over the parts in
// ascending order stays beside it as the reference that the fast path is
// tested against: both answer the same for every text.

#include <optional>
#include <string_view>

#include "finder/dispatch.hpp"
#include "finder/key_match.hpp"
#include "finder/parts.hpp"
#include "icon/packed_icon.hpp"

namespace glyphora::finder {

inline std::optional<icon::Icon> find_icon(std::string_view key) noexcept {
    if (const icon::PackedIcon* entry = find_entry(key)) return icon::unpack(*entry);
    return std::nullopt;
}

// Offers the key to find_part_0, find_part_1, ... in turn until one answers.
inline std::optional<icon::Icon> find_icon_in_order(std::string_view key) noexcept {
    for (FindPart part : find_parts) {
        if (auto record = part(key)) return record;
    }
    return std::nullopt;
}

}  // namespace glyphora::finder
