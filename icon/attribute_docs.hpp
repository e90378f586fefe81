#pragma once
// The Icon class's seven attributes as Python sees them: name, Python type
// and doc, in the record's field order. One table for the class
// (icon/icon_class.cpp) and for the type stub that the catalogue generator
// writes, so the two cannot drift apart.

#include <array>
#include <string_view>

namespace glyphora::icon {

struct AttributeDoc {
    const char* name;
    std::string_view python_type;
    const char* doc;
};

inline constexpr std::array<AttributeDoc, 7> attribute_docs = {{
    {"svg", "str", "The SVG data."},
    {"slug", "str", "The slug to identify the icon."},
    {"last_modified", "int", "The Unix timestamp of the icon's last modification."},
    {"family", "str", "A flag to indicate family of the icon."},
    {"width", "int", "The width of the icon."},
    {"height", "int", "The height of the icon."},
    {"label", "str", "The label (human readable name) of the icon."},
}};

}  // namespace glyphora::icon
