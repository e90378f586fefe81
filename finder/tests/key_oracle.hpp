#pragma once
// The lookup's oracle, read straight from the icon data with no use of the
// generator or its output: every lookup key with the record it must give.
// Also the plain lookup, the lookup parts asked in ascending order, and the
// comparison of a lookup's answer with the oracle's.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "icon/icon.hpp"

namespace glyphora::finder_test {

struct Expected {
    std::string svg, slug, family, label;
    std::uint32_t last_modified;
    std::uint16_t width, height;
};

// Keyed by "family/slug". Read once from the data file that the build names.
const std::map<std::string, Expected, std::less<>>& oracle();

// Empty when `found` is what the oracle holds for `key` (a record equal in
// all seven fields, or nothing); otherwise what differs.
std::string disagreement(std::string_view key, const std::optional<icon::Icon>& found);

// The key as C escapes, for messages.
std::string printable(std::string_view key);

}  // namespace glyphora::finder_test
