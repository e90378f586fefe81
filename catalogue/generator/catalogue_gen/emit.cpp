/*
 * Builds, as strings, the generated C++ sources of the icon catalogue. These are one text pool
 * holding every name, word, family span, time, size and svg text, one lookup file and one binding
 * file for each part, and a header for each side that declares and lists the parts. Every function
 * takes the catalogue in catalogue order. A part covers the entries from part * part_size on, as
 * part_entries yields them, and packed.entries is indexed by the same catalogue position, so the
 * records entry_rows writes line up with the keys of that part. The functions share no state, so
 * they can run in any order; each returns its file's whole text, opened by generated_line.
 */
#include "catalogue_gen/emit.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "catalogue_gen/emit_dispatch.hpp"
#include "catalogue_gen/emit_text.hpp"

namespace glyphora::catalogue_gen {

namespace {

// Names a part for the generated first line by its number and its first and last catalogue
// positions. For example, part 2 holding 40 entries starts at 2 * part_size and ends 39 positions
// later.
std::string part_range(std::span<const Entry> ordered, std::size_t part) {
    const std::size_t first = part * part_size;
    const std::size_t last = first + part_entries(ordered, part).size() - 1;
    return "part " + num(part) + " (catalogue entries " + num(first) + " to " + num(last) + ")";
}

// The compact entries of part `part`, one per line with its position and key.
std::string entry_rows(std::span<const Entry> ordered, const PackedCatalogue& packed, std::size_t part) {
    // Each row reads the record at the entry's catalogue position, first + i, in packed.entries.
    // Its trailing comment gives both its place i in the part and that position, then the escaped
    // key, so the generated file can be read record by key. The rows are brace initialisers of
    // icon::PackedIcon, so the field order written here must follow that type's member order.
    const std::size_t first = part * part_size;
    const std::span<const Entry> entries = part_entries(ordered, part);
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PackedEntry& e = packed.entries[first + i];
        out += "    {" + num(e.svg_offset) + ", " + num(e.key_length) + ", " + num(e.svg_length) + ", " +
               num(e.name_offset) + ", " + num(e.slug_offset) + ", " + num(e.label_offset) + ", " + num(e.slug_length) + ", " +
               num(e.family) + ", " + num(e.time) + ", " + num(e.size) + "},  // [" + num(i) + "] " +
               num(first + i) + " " + cpp_escape(entries[i].key()) + "\n";
    }
    return out;
}

// Written above each array of records that entry_rows fills, in both the lookup and the binding
// files, naming the fields in the order entry_rows writes them.
constexpr std::string_view packed_entry_fields =
    "// Each entry: svg offset, key length, svg length, name offset, slug\n"
    "// offset, label offset, slug length, family, time and size\n"
    "// (icon/packed_icon.hpp).\n";

}  // namespace

// Pads only numbers below 10 with one zero: 7 gives part_07.cpp, 12 gives part_12.cpp and 100
// gives part_100.cpp.
std::string part_file_name(std::size_t part) {
    return "part_" + std::string(part < 10 ? "0" : "") + num(part) + ".cpp";
}

std::string emit_text_pool(std::string_view input_name, std::span<const Entry> ordered,
                           const PackedCatalogue& packed) {
    std::string out = generated_line(input_name, "the text pools of all " + num(ordered.size()) + " entries");
    out +=
        "//\n"
        "// Every text of the records, each in one place; the lookup and binding\n"
        "// parts locate theirs by offset and length. The names that import reads\n"
        "// lie together, then the family names, slugs and labels, and the svg\n"
        "// texts apart from them.\n"
        "\n"
        "#include <cstdint>\n"
        "\n"
        "#include \"icon/packed_icon.hpp\"\n"
        "\n"
        "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n"
        "\n"
        "namespace glyphora::icon::text {\n"
        "\n"
        "// The constant names, in catalogue order.\n"
        "const char names[] =\n";
    // The literals join, as adjacent string literals do, into the one array names. The empty
    // literal written after them closes the statement, so the definition stays well formed even
    // for an empty catalogue.
    for (const Entry& entry : ordered) out += "    " + cpp_literal(entry.constant_name()) + "\n";
    out += "    \"\";\n\n";
    out += "// The family names, then every distinct slug and label once.\n";
    out += "const char words[] =\n";
    // Cuts the word pool into 72-byte pieces so that no generated line grows with the pool. The
    // pieces join back into one array, so offsets into packed.words stay valid. A pool of 150
    // bytes gives pieces at 0, 72 and 144, the last one 6 bytes long.
    for (std::size_t at = 0; at < packed.words.size(); at += 72) {
        out += "    " + cpp_literal(std::string_view(packed.words).substr(at, 72)) + "\n";
    }
    out += "    \"\";\n\n";
    out += "const Span families[] = {";
    // One {offset, length} pair per family, in all_families order, so the array is indexed by
    // family number, with a comma after every pair but the last.
    for (const Family family : all_families) {
        const TextSpan& span = packed.families[static_cast<std::size_t>(family)];
        out += "{" + num(span.offset) + ", " + num(span.length) + "}";
        out += family == all_families.back() ? "" : ", ";
    }
    out += "};  // solid, regular, brands\n\n";
    out += "const std::uint32_t times[] = {\n" + number_rows(std::span<const std::uint32_t>(packed.times), 6) +
           "};\n\n";
    out += "const Size sizes[] = {\n";
    for (const auto& [width, height] : packed.sizes) out += "    {" + num(width) + ", " + num(height) + "},\n";
    out += "};\n\n";
    out += "// The svg texts, in catalogue order.\n";
    out += "const char svgs[] =\n";
    // Each svg text is preceded by a comment line with its catalogue position and escaped key, so
    // the pool can be read against the catalogue.
    for (std::size_t position = 0; position < ordered.size(); ++position) {
        out += "    // " + num(position) + " " + cpp_escape(ordered[position].key()) + "\n";
        out += "    " + cpp_literal(ordered[position].svg) + "\n";
    }
    out +=
        "    \"\";\n"
        "\n"
        "}  // namespace glyphora::icon::text\n";
    return out;
}

std::string emit_finder_part(std::string_view input_name, std::span<const Entry> ordered,
                             const PackedCatalogue& packed, std::size_t part) {
    const std::span<const Entry> entries = part_entries(ordered, part);
    const std::string n = num(part);

    // Entry numbers grouped by key length, lengths ascending, catalogue order within.
    std::map<std::size_t, std::vector<std::size_t>> by_length;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        by_length[entries[i].key().size()].push_back(i);
        longest = std::max(longest, entries[i].key().size());
    }
    // Lays the groups end to end and records in starts[length] how many entries have a shorter
    // key, so the keys of length n are order[starts[n]] up to order[starts[n + 1]]. For example,
    // key lengths 5, 3 and 5 give order 1, 0, 2 and starts 0, 0, 0, 0, 1, 1, 3, so the keys of
    // length 5 are order[1] and order[2]. starts has longest + 2 slots so that starts[longest + 1]
    // closes the last group.
    std::vector<std::size_t> order;
    std::vector<std::size_t> starts(longest + 2, 0);
    for (std::size_t length = 0; length <= longest + 1; ++length) {
        starts[length] = order.size();
        const auto found = by_length.find(length);
        if (found != by_length.end()) order.insert(order.end(), found->second.begin(), found->second.end());
    }

    std::string out = generated_line(input_name, "lookup " + part_range(ordered, part));
    out +=
        "//\n"
        "// The records of these entries, and their numbers grouped by key length:\n"
        "// find_in_part (finder/lookup_part.hpp) compares a key only with the keys\n"
        "// of its own length, each once.\n"
        "\n"
        "#include <cstdint>\n"
        "#include <optional>\n"
        "#include <string_view>\n"
        "\n"
        "#include \"finder/lookup_part.hpp\"\n"
        "#include \"finder/parts.hpp\"\n"
        "\n"
        "namespace glyphora::finder {\n"
        "\n";
    out += packed_entry_fields;
    // The records array is defined at namespace scope under a fixed per-part name, because
    // finder/parts.hpp declares it with the assembly name that the dispatch's offset table refers
    // to. by_length and length_starts stay in an anonymous namespace, used only by this part's
    // find function.
    out += "constinit const icon::PackedIcon find_entries_" + n + "[" + num(entries.size()) + "] = {\n";
    out += entry_rows(ordered, packed, part);
    out +=
        "};\n"
        "\n"
        "namespace {\n"
        "\n"
        "// The keys of length n are find_entries_" + n + "[by_length[i]], i from\n"
        "// length_starts[n] to length_starts[n + 1].\n";
    out += "constexpr std::uint8_t by_length[" + num(order.size()) + "] = {\n" +
           number_rows(std::span<const std::size_t>(order), 20) + "};\n";
    out += "constexpr std::uint8_t length_starts[" + num(starts.size()) + "] = {\n" +
           number_rows(std::span<const std::size_t>(starts), 20) + "};\n";
    out +=
        "\n"
        "}  // namespace\n"
        "\n";
    out += "std::optional<icon::Icon> find_part_" + n + "(std::string_view key) noexcept {\n";
    out += "    return find_in_part({find_entries_" + n + ", by_length, length_starts}, key);\n";
    out +=
        "}\n"
        "\n"
        "}  // namespace glyphora::finder\n";
    return out;
}

std::string emit_binding_part(std::string_view input_name, std::span<const Entry> ordered,
                              const PackedCatalogue& packed, std::size_t part) {
    const std::span<const Entry> entries = part_entries(ordered, part);
    std::string out = generated_line(input_name, "binding " + part_range(ordered, part));
    out +=
        "//\n"
        "// The module constants of these entries, registered in catalogue order\n"
        "// from this part's own copy of their records.\n"
        "\n"
        "#include \"py_binding/constants.hpp\"\n"
        "#include \"py_binding/parts.hpp\"\n"
        "\n"
        "namespace glyphora::py_binding {\n"
        "namespace {\n"
        "\n";
    out += packed_entry_fields;
    // The binding part writes its own constexpr copy of the part's records in an anonymous
    // namespace, rather than referring to the lookup part's array, and bind_part_N hands that copy
    // to bind_entries.
    out += "constexpr icon::PackedIcon entries[" + num(entries.size()) + "] = {\n";
    out += entry_rows(ordered, packed, part);
    out +=
        "};\n"
        "\n"
        "}  // namespace\n"
        "\n";
    out += "capi::Status bind_part_" + num(part) + "(PyObject* module) { return bind_entries(module, entries); }\n";
    out +=
        "\n"
        "}  // namespace glyphora::py_binding\n";
    return out;
}

std::string emit_finder_header(std::string_view input_name, std::span<const Entry> ordered) {
    const std::size_t parts = part_count_of(ordered.size());
    std::string out = generated_line(input_name, "the " + num(parts) + " lookup parts");
    out +=
        "//\n"
        "// Lookup part N knows the keys of catalogue entries " + num(part_size) + "*N to " + num(part_size) +
        "*N+" + num(part_size - 1) + "\n"
        "// and answers a copy of the matching record, or nothing; keys match whole,\n"
        "// byte for byte, and the view needs no terminator. Its entries are\n"
        "// find_entries_N, which the dispatch (finder/dispatch.hpp) points into.\n"
        "#pragma once\n"
        "\n"
        "#include <cstddef>\n"
        "#include <optional>\n"
        "#include <span>\n"
        "#include <string_view>\n"
        "\n"
        "#include \"icon/icon.hpp\"\n"
        "#include \"icon/packed_icon.hpp\"\n"
        "\n"
        "namespace glyphora::finder {\n"
        "\n";
    out += "inline constexpr std::size_t part_count = " + num(parts) + ";\n\n";
    std::size_t longest = 0;
    // shortest starts from the first key's length rather than zero, so that std::min can only
    // lower it. An empty catalogue gives 0 for both bounds.
    std::size_t shortest = ordered.empty() ? 0 : ordered.front().key().size();
    for (const Entry& entry : ordered) {
        longest = std::max(longest, entry.key().size());
        shortest = std::min(shortest, entry.key().size());
    }
    out += "// The lengths of the longest and the shortest key: a longer or a\n"
           "// shorter text is no key.\n";
    out += "inline constexpr std::size_t longest_key = " + num(longest) + ";\n";
    out += "inline constexpr std::size_t shortest_key = " + num(shortest) + ";\n\n";
    for (std::size_t part = 0; part < parts; ++part) {
        out += "std::optional<icon::Icon> find_part_" + num(part) + "(std::string_view key) noexcept;\n";
    }
    out += "\n// Hidden, so that the dispatch reaches them PC-relative, with no GOT entry;\n"
           "// named in assembly by part number alone, as the dispatch's table of\n"
           "// offsets names them.\n";
    out += "#pragma GCC visibility push(hidden)\n";
    // Declares each part's records under entries_symbol_prefix plus the part number, the name the
    // dispatch's offset table subtracts from. The length is the part's entry count, so it agrees
    // with the definition in that part's file.
    for (std::size_t part = 0; part < parts; ++part) {
        out += "extern const icon::PackedIcon find_entries_" + num(part) + "[" +
               num(part_entries(ordered, part).size()) + "] asm(\"" + std::string(entries_symbol_prefix) +
               num(part) + "\");\n";
    }
    out += "#pragma GCC visibility pop\n";
    out +=
        "\n"
        "// The parts in ascending order, for callers that walk them.\n"
        "using FindPart = std::optional<icon::Icon> (*)(std::string_view) noexcept;\n"
        "inline constexpr FindPart find_parts[part_count] = {\n";
    // find_parts and find_entries are both indexed by part number, part 0 first.
    for (std::size_t part = 0; part < parts; ++part) out += "    find_part_" + num(part) + ",\n";
    out +=
        "};\n"
        "\n"
        "inline constexpr std::span<const icon::PackedIcon> find_entries[part_count] = {\n";
    for (std::size_t part = 0; part < parts; ++part) out += "    find_entries_" + num(part) + ",\n";
    out +=
        "};\n"
        "\n"
        "}  // namespace glyphora::finder\n";
    return out;
}

std::string emit_binding_header(std::string_view input_name, std::span<const Entry> ordered) {
    const std::size_t parts = part_count_of(ordered.size());
    std::string out = generated_line(input_name, "the " + num(parts) + " binding parts");
    out +=
        "//\n"
        "// Binding part N registers the module constants of catalogue entries\n"
        "// " + num(part_size) + "*N to " + num(part_size) + "*N+" + num(part_size - 1) +
        ", in catalogue order, and returns the first error.\n"
        "#pragma once\n"
        "\n"
        "#include \"capi/python.hpp\"\n"
        "#include \"capi/status.hpp\"\n"
        "\n"
        "namespace glyphora::py_binding {\n"
        "\n";
    for (std::size_t part = 0; part < parts; ++part) {
        out += "capi::Status bind_part_" + num(part) + "(PyObject* module);\n";
    }
    out +=
        "\n"
        "// Calls every part in ascending order, each only after the one before it\n"
        "// succeeded. Direct calls, not a table of the parts: a table of function\n"
        "// pointers would need a load-time relocation per part.\n"
        "inline capi::Status bind_all_parts(PyObject* module) {\n";
    // One GLYPHORA_CHECK line per part, in ascending part order, written out in full into the
    // generated function rather than looping over a table.
    for (std::size_t part = 0; part < parts; ++part) {
        out += "    GLYPHORA_CHECK(bind_part_" + num(part) + "(module));\n";
    }
    out +=
        "    return capi::ok();\n"
        "}\n"
        "\n"
        "}  // namespace glyphora::py_binding\n";
    return out;
}

}  // namespace glyphora::catalogue_gen
