#include "catalogue_gen/emit_dispatch.hpp"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "catalogue_gen/emit_text.hpp"

namespace glyphora::catalogue_gen {

namespace {

using finder::dispatch_bucket;
using finder::dispatch_buckets;
using finder::dispatch_slot;
using finder::dispatch_slots;

constexpr unsigned multipliers_to_try = 64;

struct Key {
    std::uint32_t hash;
    std::size_t part;
    std::size_t index;  // place in the part
};

// The odd multiplier of attempt `attempt`: the attempt's number mixed into a
// word whose bits look random (splitmix64's finaliser), its lowest bit set.
std::uint64_t multiplier_of(unsigned attempt) {
    std::uint64_t z = 0x9e3779b97f4a7c15ull * (attempt + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return (z ^ (z >> 31)) | 1;
}

// Places every bucket, largest first, at the first displacement that sends
// each of its keys to a slot of its own. A displacement is xored into the
// slot bits, so it moves the bucket's keys together; two keys of one bucket
// whose slot bits agree can never be parted, and the attempt fails.
bool place(const std::vector<std::vector<Key>>& buckets, DispatchTables& tables) {
    std::vector<std::size_t> order(buckets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    tables.slots.fill(finder::dispatch_empty);
    std::vector<std::size_t> claimed;
    for (const std::size_t bucket : order) {
        if (buckets[bucket].empty()) break;
        bool placed = false;
        for (std::uint32_t d = 0; d < dispatch_slots && !placed; ++d) {
            const auto displacement = static_cast<std::uint16_t>(d);
            claimed.clear();
            for (const Key& key : buckets[bucket]) {
                const std::size_t slot = dispatch_slot(key.hash, displacement);
                if (tables.slots[slot] != finder::dispatch_empty ||
                    std::find(claimed.begin(), claimed.end(), slot) != claimed.end()) {
                    break;
                }
                claimed.push_back(slot);
            }
            if (claimed.size() != buckets[bucket].size()) continue;
            for (std::size_t i = 0; i < claimed.size(); ++i) {
                const Key& key = buckets[bucket][i];
                tables.slots[claimed[i]] = finder::dispatch_entry(key.hash, key.part, key.index);
            }
            tables.displacements[bucket] = displacement;
            placed = true;
        }
        if (!placed) return false;
    }
    return true;
}

// The symbol of glyphora::finder::find_entries_N under the C++ ABI's mangling.
std::string mangled_entries_name(std::size_t part) {
    const std::string name = "find_entries_" + num(part);
    return "_ZN8glyphora6finder" + num(name.size()) + name + "E";
}

std::string hex64(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "0x";
    for (int shift = 60; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xf];
    return text + "ull";
}

}  // namespace

static_assert(part_size <= finder::dispatch_max_part_size, "a slot names an entry's place in eight bits");

DispatchTables build_dispatch(std::span<const Entry> ordered) {
    if (part_count_of(ordered.size()) > finder::dispatch_max_parts) {
        throw std::runtime_error("no lookup dispatch for this catalogue: more than " +
                                 num(finder::dispatch_max_parts) + " parts");
    }
    for (unsigned attempt = 0; attempt < multipliers_to_try; ++attempt) {
        DispatchTables tables;
        tables.multiplier = multiplier_of(attempt);
        std::vector<std::vector<Key>> buckets(dispatch_buckets);
        for (std::size_t position = 0; position < ordered.size(); ++position) {
            const std::uint32_t hash = finder::key_hash(ordered[position].key(), tables.multiplier);
            buckets[dispatch_bucket(hash)].push_back(
                {hash, part_of_position(position), position % part_size});
        }
        if (place(buckets, tables)) return tables;
    }
    throw std::runtime_error("no lookup dispatch found for this catalogue: "
                             "two keys share a hash under every multiplier tried");
}

std::optional<std::size_t> dispatch_position(const DispatchTables& tables, std::string_view key) noexcept {
    const std::uint32_t hash = finder::key_hash(key, tables.multiplier);
    const std::uint16_t slot = tables.slots[dispatch_slot(hash, tables.displacements[dispatch_bucket(hash)])];
    if (!finder::dispatch_matches(hash, slot) || slot == finder::dispatch_empty) return std::nullopt;
    return finder::dispatch_part(slot) * part_size + finder::dispatch_index(slot);
}

finder::KeyPrefixes<all_families.size()> key_prefixes() {
    finder::KeyPrefixes<all_families.size()> prefixes{};
    std::size_t names = 0;
    for (const Family family : all_families) {
        const std::string start = std::string(family_name(family)) + "/";
        if (start.size() > 8) {
            throw std::runtime_error("no lookup dispatch for this catalogue: the family name \"" +
                                     std::string(family_name(family)) + "\" is longer than 7 bytes");
        }
        const auto f = static_cast<std::size_t>(family);
        for (std::size_t i = 0; i < start.size(); ++i) {
            prefixes.words[f] |= std::uint64_t{static_cast<unsigned char>(start[i])} << (8 * i);
            prefixes.masks[f] |= std::uint64_t{0xff} << (8 * i);
        }
        prefixes.lengths[f] = static_cast<std::uint8_t>(start.size());
        names += start.size() - 1;
    }
    if (names < 8) {
        throw std::runtime_error("no lookup dispatch for this catalogue: the family names have fewer than 8 bytes "
                                 "in all, and the text pool must begin with 8 bytes before any slug");
    }
    return prefixes;
}

std::string emit_dispatch(std::string_view input_name, std::span<const Entry> ordered) {
    const DispatchTables tables = build_dispatch(ordered);
    const std::size_t parts = part_count_of(ordered.size());
    std::string out = generated_line(input_name, "the lookup dispatch over all " + num(ordered.size()) + " keys");
    out +=
        "//\n"
        "// The hash of a text picks a bucket; the bucket's displacement, xored into\n"
        "// the hash, picks a slot. The tables were searched at generation time so\n"
        "// that every key has a slot of its own, naming the key's lookup entry\n"
        "// (its part and its place there) and holding a fingerprint of its hash.\n"
        "// A text whose slot is empty or holds another fingerprint is no key; any\n"
        "// other text can only be the key of the slot's entry, which one\n"
        "// comparison settles.\n"
        "\n"
        "#include \"finder/dispatch.hpp\"\n"
        "\n"
        "#include <cstddef>\n"
        "#include <cstdint>\n"
        "#include <string_view>\n"
        "\n"
        "#include \"finder/key_hash.hpp\"\n"
        "#include \"finder/key_match.hpp\"\n"
        "#include \"finder/parts.hpp\"\n"
        "\n"
        "namespace glyphora::finder {\n"
        "namespace {\n"
        "\n"
        "static_assert(longest_key >= 8, \"find_entry reads a text of a key's length as two whole words\");\n"
        "\n";
    out += "constexpr std::uint64_t multiplier = " + hex64(tables.multiplier) + ";\n\n";
    out +=
        "// In one object, so that one address reaches both: by bucket, the\n"
        "// displacement; by slot, the place in the part in the low eight bits,\n"
        "// the part in the next four, the fingerprint on top; " + num(finder::dispatch_empty) + " is empty.\n"
        "constexpr struct {\n"
        "    std::uint16_t displacements[dispatch_buckets];\n"
        "    std::uint16_t slots[dispatch_slots];\n"
        "} tables = {\n"
        "{\n";
    out += number_rows(std::span<const std::uint16_t>(tables.displacements), 12);
    out += "},\n{\n";
    out += number_rows(std::span<const std::uint16_t>(tables.slots), 12);
    out += "}};\n\n";
    const auto prefixes = key_prefixes();
    out += "// By family number (" ;
    for (const Family family : all_families) {
        out += std::string(family == all_families.front() ? "" : ", ") + std::string(family_name(family));
    }
    out += "): the family's name and \"/\", the first word of its keys.\n";
    out += "constexpr KeyPrefixes<" + num(all_families.size()) + "> key_prefixes = {\n    {";
    for (std::size_t f = 0; f < all_families.size(); ++f) out += (f == 0 ? "" : ", ") + hex64(prefixes.words[f]);
    out += "},\n    {";
    for (std::size_t f = 0; f < all_families.size(); ++f) out += (f == 0 ? "" : ", ") + hex64(prefixes.masks[f]);
    out += "},\n    {";
    for (std::size_t f = 0; f < all_families.size(); ++f) out += (f == 0 ? "" : ", ") + num(prefixes.lengths[f]);
    out += "},\n};\n\n";
    out += "constexpr std::size_t part_sizes[] = {";
    for (std::size_t part = 0; part < parts; ++part) {
        out += (part == 0 ? "" : ", ") + num(part_entries(ordered, part).size());
    }
    out +=
        "};\n"
        "\n"
        "// Every slot is empty or names an entry inside its part, which is why\n"
        "// entry_at needs no bounds check: a wrong table does not compile.\n"
        "constexpr bool slots_name_entries() {\n"
        "    for (const std::uint16_t slot : tables.slots) {\n"
        "        if (slot == dispatch_empty) continue;\n"
        "        if (dispatch_part(slot) >= std::size(part_sizes) ||\n"
        "            dispatch_index(slot) >= part_sizes[dispatch_part(slot)]) {\n"
        "            return false;\n"
        "        }\n"
        "    }\n"
        "    return true;\n"
        "}\n"
        "static_assert(slots_name_entries());\n"
        "\n"
        "}  // namespace\n"
        "\n"
        "// What the empty mark names: an entry that no text of a key's length\n"
        "// can match, its slug being longer than any key. Named for the table of\n"
        "// offsets below, and hidden like everything of the module.\n"
        "constexpr std::uint8_t no_slug_length = 0xff;\n"
        "static_assert(no_slug_length > longest_key);\n"
        "extern \"C\" [[gnu::visibility(\"hidden\")]] constinit const icon::PackedIcon glyphora_no_entry = {\n"
        "    0, 0, 0, 0, 0, no_slug_length, 0, 0, 0};\n"
        "\n"
        "// By part, where the part's entries lie, as an offset in bytes from the\n"
        "// table itself; the sixteen parts that a slot can name, those past the\n"
        "// last naming glyphora_no_entry. The static linker works the offsets\n"
        "// out (a difference of two addresses inside the module), so the table\n"
        "// needs no load-time relocation, where a table of pointers would need\n"
        "// one per part; and finding an entry is two loads and two additions,\n"
        "// where a switch over the parts is a jump through a table and a jump\n"
        "// back. Written in assembly because C++ has no constant for the distance\n"
        "// between two objects; the names are the mangled find_entries_N.\n"
        "extern \"C\" [[gnu::visibility(\"hidden\")]] const std::int32_t glyphora_part_offsets[dispatch_max_parts + 1];\n"
        "asm(\".pushsection .rodata.glyphora_part_offsets,\\\"a\\\"\\n\"\n"
        "    \".balign 4\\n\"\n"
        "    \".globl glyphora_part_offsets\\n\"\n"
        "    \".hidden glyphora_part_offsets\\n\"\n"
        "    \".type glyphora_part_offsets, %object\\n\"\n"
        "    \".size glyphora_part_offsets, " + num(4 * (finder::dispatch_max_parts + 1)) + "\\n\"\n"
        "    \"glyphora_part_offsets:\\n\"\n";
    for (std::size_t part = 0; part <= finder::dispatch_max_parts; ++part) {
        const std::string name = part < parts ? mangled_entries_name(part) : "glyphora_no_entry";
        out += "    \".long " + name + " - glyphora_part_offsets\\n\"\n";
    }
    out +=
        "    \".popsection\\n\");\n"
        "\n"
        "namespace {\n"
        "\n"
        "inline const icon::PackedIcon* entry_at(std::uint16_t slot) noexcept {\n"
        "    const char* table = reinterpret_cast<const char*>(glyphora_part_offsets);\n"
        "    const auto* entries = reinterpret_cast<const icon::PackedIcon*>(table + glyphora_part_offsets[dispatch_part(slot)]);\n"
        "    return entries + dispatch_index(slot);\n"
        "}\n"
        "\n"
        "// The entry whose key a text with this hash can be, or no_entry.\n"
        "inline const icon::PackedIcon* entry_for_hash(std::uint32_t hash) noexcept {\n"
        "    const std::uint16_t slot = tables.slots[dispatch_slot(hash, tables.displacements[dispatch_bucket(hash)])];\n"
        "    if (!dispatch_matches(hash, slot)) return &glyphora_no_entry;\n"
        "    return entry_at(slot);\n"
        "}\n"
        "\n"
        "// A text shorter than a word, or longer than every key: off the usual way.\n"
        "[[gnu::noinline, gnu::cold]] const icon::PackedIcon* find_odd_entry(std::string_view key) noexcept {\n"
        "    if (key.size() > longest_key) return nullptr;\n"
        "    const icon::PackedIcon* entry = entry_for_hash(key_hash(key, multiplier));\n"
        "    if (entry == &glyphora_no_entry || !has_key(*entry, key)) return nullptr;\n"
        "    return entry;\n"
        "}\n"
        "\n"
        "}  // namespace\n"
        "\n"
        "const icon::PackedIcon* entry_for_key(std::string_view key) noexcept {\n"
        "    const icon::PackedIcon* entry = entry_for_hash(key_hash(key, multiplier));\n"
        "    return entry == &glyphora_no_entry ? nullptr : entry;\n"
        "}\n"
        "\n"
        "const icon::PackedIcon* find_entry(std::string_view key) noexcept {\n"
        "    // One unsigned comparison for both ends: a text of 8 bytes up to the\n"
        "    // longest key's length goes on.\n"
        "    if (key.size() - 8 > longest_key - 8) return find_odd_entry(key);\n"
        "    const EndWords words = end_words(key);\n"
        "    const icon::PackedIcon* entry = entry_for_hash(key_hash(words, key.size(), multiplier));\n"
        "    return has_long_key(*entry, key, words, key_prefixes) ? entry : nullptr;\n"
        "}\n"
        "\n"
        "}  // namespace glyphora::finder\n";
    return out;
}

}  // namespace glyphora::catalogue_gen
