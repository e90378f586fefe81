#pragma once
// The generator as a whole: data text in, catalogue and generated sources
// out, and the command line around it.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_gen/catalogue.hpp"
#include "catalogue_gen/diagnostic.hpp"

namespace glyphora::catalogue_gen {

struct LoadedCatalogue {
    Diagnostics diagnostics;
    std::vector<Entry> ordered;  // catalogue order; the whole catalogue only when diagnostics is empty
};

// Checks the row rules; when every row passes, sorts the entries into
// catalogue order and checks the rules of the catalogue as a whole. (With a
// broken row those rules would only repeat the row problems in other words,
// so they wait until the rows are right.)
LoadedCatalogue load_catalogue(std::string_view text);

struct GeneratedFile {
    std::string path;  // relative to the output directory, e.g. "finder/part_03.cpp"
    std::string text;
};

struct Generation {
    Diagnostics diagnostics;
    std::vector<Entry> ordered;
    std::vector<GeneratedFile> files;  // the parts, their headers, the text pools, the type stub, the pure module, the dispatch; none when there are diagnostics
};

Generation generate(std::string_view input_name, std::string_view text);

// Writes every file to a temporary beside its target, and renames them all
// into place only once all were written. On failure removes the
// temporaries, leaves existing outputs as they were and returns a
// diagnostic line.
bool write_outputs(const std::filesystem::path& out_dir, const std::vector<GeneratedFile>& files,
                   std::string& error);

// catalogue_gen --input PATH --out-dir DIR. Returns the exit status: 0 on
// success, 1 for broken data or a file that cannot be read or written, 2 for
// a bad command line. Diagnostics go to `err`.
int run(int argc, const char* const* argv, std::ostream& err);

}  // namespace glyphora::catalogue_gen
