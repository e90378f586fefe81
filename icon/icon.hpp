#pragma once
// The constant description of one icon. A plain value: four text views on
// constant data and three unsigned integers. It owns nothing, is built at
// compile time and never written afterwards, and is copied by value. Its
// fields are the Icon class's attributes, in their order; the class's docs
// of them are icon/attribute_docs.hpp.

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace glyphora::icon {

struct Icon {
    std::string_view svg;
    std::string_view slug;
    std::uint32_t last_modified;  // Unix time, in seconds
    std::string_view family;
    std::uint16_t width;
    std::uint16_t height;
    std::string_view label;
};

static_assert(std::is_trivially_copyable_v<Icon>);
static_assert(std::is_trivially_destructible_v<Icon>);

}  // namespace glyphora::icon
