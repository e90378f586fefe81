#pragma once
// Reads the icon data: a header line, then one tab-separated row per icon
//
//     family  slug  label  width  height  last_modified  path
//
// and checks every rule that concerns one row, or a few rows together
// (duplicate keys, the solid and regular entry of one slug). Every problem
// is reported; a row with a problem is left out of the entries.

#include <string_view>
#include <vector>

#include "catalogue_gen/catalogue.hpp"
#include "catalogue_gen/diagnostic.hpp"

namespace glyphora::catalogue_gen {

inline constexpr std::string_view header_line =
    "family\tslug\tlabel\twidth\theight\tlast_modified\tpath";

struct ReadResult {
    std::vector<Entry> entries;  // the rows without problems, in input order
    Diagnostics diagnostics;     // ordered by line
};

ReadResult read_rows(std::string_view text);

}  // namespace glyphora::catalogue_gen
