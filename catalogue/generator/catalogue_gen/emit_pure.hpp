#pragma once
// The pure-Python build of the module, glyphora_free_pack.py: the same
// catalogue served by plain Python for every system that no native wheel
// fits. Its constants, __all__, get_icon and Icon keep the native module's
// names, order, docs and messages, which it takes from the same sources as
// the native module (icon/attribute_docs.hpp, finder/get_icon_signature.hpp,
// capi/messages.hpp).

#include <span>
#include <string>
#include <string_view>

#include "catalogue_gen/catalogue.hpp"

namespace glyphora::catalogue_gen {

// Where the pure module goes, relative to the output directory: a folder of
// its own, so that it never stands beside the native module it stands in for.
inline constexpr std::string_view pure_module_file_path = "pure/glyphora_free_pack.py";
// The type stub beside it, the same text as the native module's.
inline constexpr std::string_view pure_stub_file_path = "pure/glyphora_free_pack.pyi";

// `ordered` is the whole catalogue in catalogue order; `input_name` is the
// data file as named on the command line, for the first comment line.
std::string emit_pure_module(std::string_view input_name, std::span<const Entry> ordered);

// `text` as a Python str literal: double-quoted, or single-quoted where that
// needs no escape and double quotes would; backslashes, the quote and every
// control character escaped. Bytes from 0x80 up pass as they are, the UTF-8
// of a source file.
std::string python_literal(std::string_view text);

}  // namespace glyphora::catalogue_gen
