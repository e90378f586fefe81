#pragma once
// What every generated lookup part does with its tables. A part holds its
// entries in catalogue order and, beside them, the entry numbers grouped by
// key length: the keys of length n are entries[by_length[i]] for i from
// length_starts[n] up to length_starts[n + 1]. A key is compared only with
// the part's keys of its own length, each once; a length that no key of the
// part has costs no comparison.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "finder/key_match.hpp"
#include "icon/icon.hpp"
#include "icon/packed_icon.hpp"

namespace glyphora::finder {

struct LookupPart {
    std::span<const icon::PackedIcon> entries;
    std::span<const std::uint8_t> by_length;
    // Entry n is where the keys of length n begin in by_length; one entry per
    // length from 0 to the longest key, and one more that closes the last run.
    std::span<const std::uint8_t> length_starts;
};

inline std::optional<icon::Icon> find_in_part(const LookupPart& part, std::string_view key) noexcept {
    if (key.size() + 1 >= part.length_starts.size()) return std::nullopt;
    for (std::size_t i = part.length_starts[key.size()]; i < part.length_starts[key.size() + 1]; ++i) {
        const icon::PackedIcon& entry = part.entries[part.by_length[i]];
        if (has_key(entry, key)) return icon::unpack(entry);
    }
    return std::nullopt;
}

}  // namespace glyphora::finder
