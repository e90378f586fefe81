#pragma once
// The eleven generated lookup parts. Part N knows the lookup keys of catalogue
// entries 200*N to 200*N+199 and answers a copy of the matching record, or
// nothing. Keys match whole, byte for byte; the view needs no terminator.

#include <optional>
#include <string_view>

#include "icon/icon.hpp"

namespace glyphora::finder {

std::optional<icon::Icon> find_part_0(std::string_view key) noexcept;
std::optional<icon::Icon> find_part_1(std::string_view key) noexcept;
std::optional<icon::Icon> find_part_2(std::string_view key) noexcept;
std::optional<icon::Icon> find_part_3(std::string_view key) noexcept;
std::optional<icon::Icon> find_part_4(std::string_view key) noexcept;
std::optional<icon::Icon> find_part_5(std::string_view key) noexcept;
std::optional<icon::Icon> find_part_6(std::string_view key) noexcept;
std::optional<icon::Icon> find_part_7(std::string_view key) noexcept;
std::optional<icon::Icon> find_part_8(std::string_view key) noexcept;
std::optional<icon::Icon> find_part_9(std::string_view key) noexcept;
std::optional<icon::Icon> find_part_10(std::string_view key) noexcept;

inline constexpr int part_count = 11;

// The parts in ascending order, for callers that walk them.
using FindPart = std::optional<icon::Icon> (*)(std::string_view) noexcept;
inline constexpr FindPart find_parts[part_count] = {
    find_part_0, find_part_1, find_part_2, find_part_3, find_part_4, find_part_5,
    find_part_6, find_part_7, find_part_8, find_part_9, find_part_10,
};

}  // namespace glyphora::finder
