#pragma once
// The generator as a whole: data text in, catalogue and generated sources
// out. (The command line around it: command.hpp.)

#include <string>
#include <string_view>
#include <vector>

#include "catalogue_gen/catalogue.hpp"
#include "catalogue_gen/diagnostic.hpp"
#include "catalogue_gen/output_set.hpp"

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

struct Generation {
    Diagnostics diagnostics;
    std::vector<Entry> ordered;
    std::vector<GeneratedFile> files;  // the parts, their headers, the text pools, the type stub, the pure module, the dispatch; none when there are diagnostics
};

Generation generate(std::string_view input_name, std::string_view text);

}  // namespace glyphora::catalogue_gen
