#pragma once
// The grammar of an icon's path data, as the icon set publishes it:
// begins with "M", ends with "z"; commands M L C S A, their relative forms
// m l c s a, and z; numbers with at most one decimal digit and no zero
// before the point (".5", "-.2"); neighbouring numbers separated by one
// space or by the minus sign of the second; no comma, no double quote and
// no space next to a command letter. Each command carries whole groups of
// numbers (M/L pairs, C sixes, S fours, A sevens with 0/1 flags, z none).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace glyphora::catalogue_gen {

struct PathProblem {
    std::string_view rule;  // fixed phrase, e.g. "path number"
    std::size_t offset;     // first offending byte, from 0
    std::size_t length;     // bytes of the offending token
    std::string_view why;   // short explanation
};

// The first place where `path` breaks the grammar, or nothing. The length
// limits are not checked here.
std::optional<PathProblem> check_path_grammar(std::string_view path);

}  // namespace glyphora::catalogue_gen
