#pragma once
// The generated sources: for every part of the catalogue a lookup part
// (finder/part_NN.cpp, defines find_part_N) and a binding part
// (py_binding/part_NN.cpp, defines bind_part_N). Both carry their own
// constant records; the svg literals are written identically on the two
// sides so that the linker can keep one copy of each text.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "catalogue_gen/catalogue.hpp"

namespace glyphora::catalogue_gen {

// `ordered` is the whole catalogue in catalogue order; `input_name` is the
// data file as named on the command line, for the first comment line.
std::string emit_finder_part(std::string_view input_name, std::span<const Entry> ordered,
                             std::size_t part);
std::string emit_binding_part(std::string_view input_name, std::span<const Entry> ordered,
                              std::size_t part);

// "part_07.cpp": the part number in two digits.
std::string part_file_name(std::size_t part);

// A C++ string literal of `text` with the sv suffix.
std::string string_view_literal(std::string_view text);

}  // namespace glyphora::catalogue_gen
