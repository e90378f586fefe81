#pragma once
// The generated C++ sources: the shared text pools (icon/icon_text.cpp), for
// every part of the catalogue a lookup part (finder/part_NN.cpp, defines
// find_part_N and holds the compact records of its entries) and a binding
// part (py_binding/part_NN.cpp, defines bind_part_N over those records), and
// the two headers that declare and list the parts (finder/parts.hpp,
// py_binding/parts.hpp).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "catalogue_gen/catalogue.hpp"
#include "catalogue_gen/pack.hpp"

namespace glyphora::catalogue_gen {

inline constexpr std::string_view text_pool_file_path = "icon/icon_text.cpp";
inline constexpr std::string_view finder_header_path = "finder/parts.hpp";
inline constexpr std::string_view binding_header_path = "py_binding/parts.hpp";

// `ordered` is the whole catalogue in catalogue order and `packed` its
// layout; `input_name` is the data file as named on the command line, for
// the first comment line.
std::string emit_text_pool(std::string_view input_name, std::span<const Entry> ordered,
                           const PackedCatalogue& packed);
std::string emit_finder_part(std::string_view input_name, std::span<const Entry> ordered,
                             const PackedCatalogue& packed, std::size_t part);
std::string emit_binding_part(std::string_view input_name, std::span<const Entry> ordered, std::size_t part);
std::string emit_finder_header(std::string_view input_name, std::span<const Entry> ordered);
std::string emit_binding_header(std::string_view input_name, std::span<const Entry> ordered);

// "part_07.cpp": the part number in two digits.
std::string part_file_name(std::size_t part);

}  // namespace glyphora::catalogue_gen
