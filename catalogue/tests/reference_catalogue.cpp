/*
 * Reads the data file named by GLYPHORA_CATALOGUE_DATA_FILE into a static string on first use,
 * then loads that text into a static catalogue; both stay for the whole test program. A file that
 * cannot be opened, or data with any diagnostic, ends the program.
 */
#include "catalogue/tests/reference_catalogue.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "catalogue_gen/generator.hpp"

namespace glyphora::catalogue_test {

const std::string& reference_data() {
    // A static local, so the file is read only on the first call.
    static const std::string text = [] {
        std::ifstream in(GLYPHORA_CATALOGUE_DATA_FILE, std::ios::binary);
        if (!in) {
            std::cerr << GLYPHORA_CATALOGUE_DATA_FILE << ": error: cannot read\n";
            std::abort();
        }
        std::ostringstream contents;
        contents << in.rdbuf();
        return std::move(contents).str();
    }();
    return text;
}

std::span<const catalogue_gen::Entry> reference_catalogue() {
    static const std::vector<catalogue_gen::Entry> ordered = [] {
        catalogue_gen::LoadedCatalogue loaded = catalogue_gen::load_catalogue(reference_data());
        // Each diagnostic is printed, with the file's name, before aborting.
        if (!loaded.diagnostics.empty()) {
            for (const auto& diagnostic : loaded.diagnostics) {
                std::cerr << catalogue_gen::format_diagnostic(GLYPHORA_CATALOGUE_DATA_FILE, diagnostic)
                          << '\n';
            }
            std::abort();
        }
        return std::move(loaded.ordered);
    }();
    // The span views the static vector, so it stays valid after the call.
    return ordered;
}

}  // namespace glyphora::catalogue_test
