#pragma once
// The command line of catalogue_gen: read the data, check it, and put the
// generated set in place (output_set.hpp).

#include <iosfwd>

namespace glyphora::catalogue_gen {

// catalogue_gen --input PATH --out-dir DIR. Returns the exit status: 0 on
// success, 1 for broken data or a file that cannot be read or written, 2 for
// a bad command line. Diagnostics go to `err`.
int run(int argc, const char* const* argv, std::ostream& err);

}  // namespace glyphora::catalogue_gen
