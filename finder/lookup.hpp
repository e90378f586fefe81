#pragma once
// The lookup behind get_icon: the key is offered to the lookup parts in
// ascending order until one recognises it.

#include <optional>
#include <string_view>

#include "finder/parts.hpp"

namespace glyphora::finder {

inline std::optional<icon::Icon> find_icon(std::string_view key) noexcept {
    for (FindPart part : find_parts) {
        if (auto record = part(key)) return record;
    }
    return std::nullopt;
}

}  // namespace glyphora::finder
