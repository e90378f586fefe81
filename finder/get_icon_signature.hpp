#pragma once
// get_icon as Python sees it: its name, its one parameter and its doc (a
// text signature and nothing else). No host headers: the module's function
// (finder/get_icon.cpp) and the pure-Python module that the catalogue
// generator writes both take them from here.

#include <array>
#include <cstddef>
#include <string_view>

namespace glyphora::finder {

inline constexpr std::string_view get_icon_name = "get_icon";
inline constexpr std::array<std::string_view, 1> get_icon_parameters = {"slug"};
// Leading parameters that must be given; none is positional-only.
inline constexpr std::size_t get_icon_required = 1;
// The host's text-signature form: the name with the parameter list, a line
// feed, two dashes, two line feeds.
inline constexpr char get_icon_doc[] = "get_icon(slug)\n--\n\n";

}  // namespace glyphora::finder
