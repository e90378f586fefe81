#pragma once
// The type stub of the Python module, glyphora_free_pack.pyi: the Icon class
// with its read-only attributes and their docs, get_icon, every module
// constant as Final[Icon] and __all__, for type checkers and editors.

#include <span>
#include <string>
#include <string_view>

#include "catalogue_gen/catalogue.hpp"

namespace glyphora::catalogue_gen {

// Where the stub goes, relative to the output directory.
inline constexpr std::string_view stub_file_path = "python/glyphora_free_pack.pyi";

// `ordered` is the whole catalogue in catalogue order; `input_name` is the
// data file as named on the command line, for the first comment line.
std::string emit_stub(std::string_view input_name, std::span<const Entry> ordered);

}  // namespace glyphora::catalogue_gen
