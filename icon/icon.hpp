#pragma once
// The constant description of one icon. A plain value: four text views on
// constant data and three unsigned integers. It owns nothing, is built at
// compile time and never written afterwards, and is copied by value.

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace glyphora::icon {

struct Icon {
    std::string_view svg;          // The SVG data.
    std::string_view slug;         // The slug to identify the icon.
    std::uint32_t last_modified;   // The Unix timestamp of the icon's last modification.
    std::string_view family;       // A flag to indicate family of the icon.
    std::uint16_t width;           // The width of the icon.
    std::uint16_t height;          // The height of the icon.
    std::string_view label;        // The label (human readable name) of the icon.
};

static_assert(std::is_trivially_copyable_v<Icon>);
static_assert(std::is_trivially_destructible_v<Icon>);

}  // namespace glyphora::icon
