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

constexpr unsigned seeds_to_try = 64;

struct Key {
    std::uint64_t hash;
    std::size_t part;
    std::size_t index;  // place in the part
};

// Places every bucket, largest first, at the first displacement that sends
// each of its keys to a slot of its own.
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
        for (std::uint32_t d = 0; d <= 0xffff && !placed; ++d) {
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
    for (unsigned attempt = 0; attempt < seeds_to_try; ++attempt) {
        DispatchTables tables;
        tables.seed = 0x243f6a8885a308d3ull * (attempt + 1);
        std::vector<std::vector<Key>> buckets(dispatch_buckets);
        for (std::size_t position = 0; position < ordered.size(); ++position) {
            const std::uint64_t hash = finder::key_hash(ordered[position].key(), tables.seed);
            buckets[dispatch_bucket(hash)].push_back(
                {hash, part_of_position(position), position % part_size});
        }
        if (place(buckets, tables)) return tables;
    }
    throw std::runtime_error("no lookup dispatch found for this catalogue: "
                             "two keys share a hash under every seed tried");
}

std::optional<std::size_t> dispatch_position(const DispatchTables& tables, std::string_view key) noexcept {
    const std::uint64_t hash = finder::key_hash(key, tables.seed);
    const std::uint16_t slot = tables.slots[dispatch_slot(hash, tables.displacements[dispatch_bucket(hash)])];
    if (!finder::dispatch_matches(hash, slot)) return std::nullopt;
    return finder::dispatch_part(slot) * part_size + finder::dispatch_index(slot);
}

std::string emit_dispatch(std::string_view input_name, std::span<const Entry> ordered) {
    const DispatchTables tables = build_dispatch(ordered);
    std::string out = generated_line(input_name, "the lookup dispatch over all " + num(ordered.size()) + " keys");
    out +=
        "//\n"
        "// The hash of a text picks a bucket; the bucket's displacement remixes\n"
        "// the hash into a slot. The tables were searched at generation time so\n"
        "// that every key has a slot of its own, naming the key's lookup entry\n"
        "// (its part and its place there) and holding a fingerprint of its hash.\n"
        "// A text whose slot is empty or holds another fingerprint is no key; any\n"
        "// other text can only be the key of the slot's entry.\n"
        "\n"
        "#include \"finder/dispatch.hpp\"\n"
        "\n"
        "#include <cstddef>\n"
        "#include <cstdint>\n"
        "#include <iterator>\n"
        "#include <string_view>\n"
        "\n"
        "#include \"finder/key_hash.hpp\"\n"
        "#include \"finder/parts.hpp\"\n"
        "\n"
        "namespace glyphora::finder {\n"
        "namespace {\n"
        "\n";
    out += "constexpr std::uint64_t seed = " + hex64(tables.seed) + ";\n\n";
    out += "constexpr std::uint16_t displacements[dispatch_buckets] = {\n";
    out += number_rows(std::span<const std::uint16_t>(tables.displacements), 12);
    out += "};\n\n";
    out += "// Place in the part in the low eight bits, the part in the next four,\n// the fingerprint on top; " +
           num(finder::dispatch_empty) + " is empty.\n";
    out += "constexpr std::uint16_t slots[dispatch_slots] = {\n";
    out += number_rows(std::span<const std::uint16_t>(tables.slots), 12);
    out +=
        "};\n"
        "\n"
        "}  // namespace\n"
        "\n"
        "const icon::PackedIcon* entry_for_key(std::string_view key) noexcept {\n"
        "    const std::uint64_t hash = key_hash(key, seed);\n"
        "    const std::uint16_t slot = slots[dispatch_slot(hash, displacements[dispatch_bucket(hash)])];\n"
        "    if (!dispatch_matches(hash, slot)) return nullptr;\n"
        "    // Checked here as well as in the tables: a wrong slot must never\n"
        "    // become a read past a part's entries.\n"
        "    const std::size_t part = dispatch_part(slot);\n"
        "    const std::size_t index = dispatch_index(slot);\n"
        "    // A switch, not a table of the parts' entries: a table of pointers\n"
        "    // would need a load-time relocation per part.\n"
        "    switch (part) {\n";
    for (std::size_t part = 0; part < part_count_of(ordered.size()); ++part) {
        const std::string n = num(part);
        out += "    case " + n + ": return index < std::size(find_entries_" + n + ") ? &find_entries_" + n +
               "[index] : nullptr;\n";
    }
    out +=
        "    default: return nullptr;\n"
        "    }\n"
        "}\n"
        "\n"
        "}  // namespace glyphora::finder\n";
    return out;
}

}  // namespace glyphora::catalogue_gen
