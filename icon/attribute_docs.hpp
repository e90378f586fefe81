#pragma once
// The Icon class as Python sees it: its name, its doc, its repr, its
// refusals and its seven attributes (name, Python type and doc, in the
// record's field order). One source for the class (icon/icon_class.cpp) and
// for the type stub and the pure-Python module that the catalogue generator
// writes, so they cannot drift apart.

#include <array>
#include <string_view>

namespace glyphora::icon {

// Kept exactly for compatibility: the class's module and name as it has
// always reported them, although the module that publishes it is
// glyphora_free_pack.
inline constexpr char icon_type_name[] = "glyphora_free_icons_pack.Icon";
inline constexpr std::string_view icon_type_module = "glyphora_free_icons_pack";
inline constexpr std::string_view icon_type_short_name = "Icon";
static_assert(std::string_view(icon_type_name).size() == icon_type_module.size() + 1 + icon_type_short_name.size());

// Kept exactly for compatibility, including its capital G.
inline constexpr char icon_class_doc[] = "A Generic structure to describe a single icon.";

// repr(icon): the prefix, the slug verbatim, the suffix.
inline constexpr std::string_view repr_prefix = "< Icon object for slug ";
inline constexpr std::string_view repr_suffix = " >";

// Icon(...): "cannot create 'MODULE.QUALNAME' instances", each name read
// from the class, or the stand-in where it cannot be read as text.
inline constexpr std::string_view cannot_create = "cannot create '";
inline constexpr std::string_view instances = "' instances";
inline constexpr std::string_view unknown_name = "<unknown>";

// CPython's own refusals of a change to an icon, in its words ("%s" the
// class's full name above, "%U" the attribute's name): where the host would
// make the change (PyPy, and plain Python for the pure module) the class
// refuses it with the same text.
inline constexpr char no_attribute_format[] = "'%s' object has no attribute '%U'";
inline constexpr char read_only_format[] = "'%s' object attribute '%U' is read-only";
inline constexpr char not_writable_format[] = "attribute '%U' of '%s' objects is not writable";
inline constexpr char class_assignment_refused[] =
    "__class__ assignment only supported for heap types or ModuleType subclasses";
// CPython's refusal of pickling or copying an icon, "%s" the class's full name.
inline constexpr char cannot_pickle_format[] = "cannot pickle '%s' object";

// A class statement that names Icon as a base: "type 'TYPE NAME' is not an
// acceptable base type".
inline constexpr std::string_view base_refused_prefix = "type '";
inline constexpr std::string_view base_refused_suffix = "' is not an acceptable base type";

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
