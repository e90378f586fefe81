#pragma once
// Problems found in the icon data, reported compiler style:
//
//     catalogue/icons.tsv:LINE: error: RULE: VALUE
//
// RULE is a short fixed phrase naming the broken rule ("slug grammar"),
// VALUE shows the offending value, quoted and escaped, shortened if long.
//
// Line numbers: a problem of one row carries that row's line. A problem that
// involves several rows (a duplicate key, a solid/regular pair that
// disagrees) carries the line of the last row involved, and names the other
// line in VALUE. A problem of the catalogue as a whole (a count, a table, a
// total) has no line of its own: it carries line 0 and is reported as
//
//     catalogue/icons.tsv: error: RULE: VALUE
//
// except the first part whose bounds no longer hold, which comes ahead of
// the totals and carries the line of the row that now stands at the broken
// bound, with the rows around it in VALUE.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace glyphora::catalogue_gen {

struct Diagnostic {
    std::size_t line;   // 1-based line of the input, 0 for the whole catalogue
    std::string rule;   // fixed phrase, e.g. "slug grammar"
    std::string value;  // the offending value, already quoted where it is text

    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

using Diagnostics = std::vector<Diagnostic>;

// "FILE:LINE: error: RULE: VALUE", or "FILE: error: RULE: VALUE" for line 0;
// without a line break.
std::string format_diagnostic(std::string_view file, const Diagnostic& diagnostic);

// Text in double quotes, with '"', '\\' and every byte outside printable
// ASCII escaped (\" \\ \xNN). Text longer than max_bytes keeps its start and
// end around "...".
std::string quote(std::string_view text, std::size_t max_bytes = 64);

// `text` with '"' and '\\' backslash-escaped and every byte outside printable
// ASCII written as \xNN: safe inside a double-quoted Python literal, where
// \x takes exactly two hex digits. Not for C++ literals, where \x swallows
// every hex digit after it (cpp_escape in emit_text.hpp is for those).
std::string escape_text(std::string_view text);

}  // namespace glyphora::catalogue_gen
