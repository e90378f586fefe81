/*
 * Turns the data text into the generated sources. load_catalogue reads the rows, sorts the entries
 * into catalogue order and checks the catalogue as a whole. generate then either returns the
 * diagnostics with no files, or emits every output from the same ordered entries. The binding
 * parts, finder parts and text pool share one packed catalogue.
 */
#include "catalogue_gen/generator.hpp"

#include "catalogue_gen/catalogue_rules.hpp"
#include "catalogue_gen/emit.hpp"
#include "catalogue_gen/emit_dispatch.hpp"
#include "catalogue_gen/emit_pure.hpp"
#include "catalogue_gen/emit_stub.hpp"
#include "catalogue_gen/pack.hpp"
#include "catalogue_gen/reader.hpp"

namespace glyphora::catalogue_gen {

LoadedCatalogue load_catalogue(std::string_view text) {
    ReadResult rows = read_rows(text);
    LoadedCatalogue loaded{std::move(rows.diagnostics), std::move(rows.entries)};
    sort_into_catalogue_order(loaded.ordered);
    // Catalogue-wide checks run only when every row passed; their list then replaces the empty
    // one.
    if (loaded.diagnostics.empty()) loaded.diagnostics = check_catalogue(loaded.ordered);
    return loaded;
}

Generation generate(std::string_view input_name, std::string_view text) {
    LoadedCatalogue loaded = load_catalogue(text);
    Generation generation{std::move(loaded.diagnostics), std::move(loaded.ordered), {}};
    // With any diagnostic, files stays empty and ordered holds whatever was read.
    if (!generation.diagnostics.empty()) return generation;
    // Packed once and passed to every binding part, finder part and the text pool, so all of them
    // index the same packed data.
    const PackedCatalogue packed = pack_catalogue(generation.ordered);
    const std::size_t parts = part_count_of(generation.ordered.size());
    // All binding parts are pushed before any finder part, each loop running over part indexes 0
    // to parts-1.
    for (std::size_t part = 0; part < parts; ++part) {
        generation.files.push_back({"py_binding/" + part_file_name(part),
                                    emit_binding_part(input_name, generation.ordered, packed, part)});
    }
    for (std::size_t part = 0; part < parts; ++part) {
        generation.files.push_back({"finder/" + part_file_name(part),
                                    emit_finder_part(input_name, generation.ordered, packed, part)});
    }
    generation.files.push_back({std::string(binding_header_path), emit_binding_header(input_name, generation.ordered)});
    generation.files.push_back({std::string(finder_header_path), emit_finder_header(input_name, generation.ordered)});
    generation.files.push_back({std::string(text_pool_file_path), emit_text_pool(input_name, generation.ordered, packed)});
    // One stub text serves two files: the push below copies it, and the later push for the pure
    // folder moves it, so the copy must come first.
    std::string stub = emit_stub(input_name, generation.ordered);
    generation.files.push_back({std::string(stub_file_path), stub});
    generation.files.push_back(
        {std::string(pure_module_file_path), emit_pure_module(input_name, generation.ordered)});
    // The pure module's folder is what its wheel holds: the stub stands beside it too.
    generation.files.push_back({std::string(pure_stub_file_path), std::move(stub)});
    generation.files.push_back(
        {std::string(dispatch_file_path), emit_dispatch(input_name, generation.ordered)});
    return generation;
}

}  // namespace glyphora::catalogue_gen
