/*
 * Searches at generation time for a hash multiplier and a displacement per bucket under which
 * every catalogue key lands in a slot of its own. It then writes those tables, together with the
 * family prefixes, the tail masks and a per-part offset table, into the generated dispatch source.
 * build_dispatch tries multipliers in a fixed sequence, hashes every key with finder::key_hash,
 * groups the keys by bucket and hands them to place; the first multiplier that place accepts wins.
 * dispatch_position replays the generated lookup over those tables. emit_dispatch calls
 * build_dispatch and key_prefixes before turning their results into text, and the hash, bucket,
 * slot and slot encoding come from the finder namespace, whose headers the generated source
 * includes too.
 */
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

// How many multipliers build_dispatch tries before it throws; each attempt rebuilds every bucket
// from scratch.
constexpr unsigned multipliers_to_try = 64;

// One key as place sees it: its hash under the current multiplier, plus the part and the place in
// the part that its slot will record.
struct Key {
    std::uint32_t hash;
    std::size_t part;
    std::size_t index;  // place in the part
};

// The odd multiplier of attempt `attempt`: the attempt's number mixed into a
// word whose bits look random (splitmix64's finaliser), its lowest bit set.
std::uint64_t multiplier_of(unsigned attempt) {
    // The attempt + 1 keeps the input nonzero: with 0, every step would leave z at 0 and the
    // multiplier would come out as 1.
    std::uint64_t z = 0x9e3779b97f4a7c15ull * (attempt + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return (z ^ (z >> 31)) | 1;
}

// Places every bucket, largest first, at the first shift that sends each of
// its keys to a slot of its own. A shift is xored into the slot bits, so it
// moves the bucket's keys together; two keys of one bucket whose slot bits
// agree can never be parted, and the attempt fails.
bool place(const std::vector<std::vector<Key>>& buckets, DispatchTables& tables) {
    // Buckets are placed largest first, since a big bucket needs several free slots at once. The
    // stable sort keeps buckets of equal size in bucket order, so the outcome depends only on the
    // keys and the multiplier.
    std::vector<std::size_t> order(buckets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    // Every slot starts empty and every bucket starts at shift 0, so buckets that hold no key
    // still carry a displacement built for their own number.
    tables.slots.fill(finder::dispatch_empty);
    for (std::size_t bucket = 0; bucket < buckets.size(); ++bucket) {
        tables.displacements[bucket] = finder::dispatch_displacement(bucket, 0);
    }
    // taken marks the slots of buckets already placed. claimed collects the slots of the current
    // try, so keys of one bucket that collide under a shift send the search on to the next shift.
    std::vector<bool> taken(dispatch_slots);
    std::vector<std::size_t> claimed;
    for (const std::size_t bucket : order) {
        // Sizes are in descending order, so the first empty bucket means all that follow are empty
        // too.
        if (buckets[bucket].empty()) break;
        bool placed = false;
        // Tries shifts from 0 up to dispatch_slots - 1 and stops at the first one under which all
        // of the bucket's keys reach distinct free slots.
        for (std::uint32_t shift = 0; shift < dispatch_slots && !placed; ++shift) {
            const std::uint32_t displacement = finder::dispatch_displacement(bucket, shift);
            claimed.clear();
            for (const Key& key : buckets[bucket]) {
                const std::size_t slot = dispatch_slot(key.hash, displacement);
                if (taken[slot] || std::find(claimed.begin(), claimed.end(), slot) != claimed.end()) break;
                claimed.push_back(slot);
            }
            // claimed falls short only when the inner loop broke early, which means this shift
            // failed.
            if (claimed.size() != buckets[bucket].size()) continue;
            for (std::size_t i = 0; i < claimed.size(); ++i) {
                const Key& key = buckets[bucket][i];
                // Slots are written only once a shift has fitted every key, so a failed try leaves
                // the tables untouched.
                tables.slots[claimed[i]] = finder::dispatch_entry(key.hash, key.part, key.index);
                taken[claimed[i]] = true;
            }
            tables.displacements[bucket] = displacement;
            placed = true;
        }
        // A bucket that fits under no shift fails the whole multiplier, and build_dispatch starts
        // over with the next one.
        if (!placed) return false;
    }
    return true;
}

// Joins the family names with ", " in all_families order, for the generated comment that says
// which family number is which.
std::string family_list() {
    std::string names;
    for (const Family family : all_families) {
        names += std::string(family == all_families.front() ? "" : ", ") + std::string(family_name(family));
    }
    return names;
}

// Writes all 16 hex digits, leading zeros included, from the top nibble down, with the ull suffix:
// 1 gives 0x0000000000000001ull.
std::string hex64(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "0x";
    for (int shift = 60; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xf];
    return text + "ull";
}

}  // namespace

static_assert(part_size <= finder::dispatch_max_part_size, "a slot names an entry's place in eight bits");

DispatchTables build_dispatch(std::span<const Entry> ordered) {
    // Checked before any search, because a slot's part field names at most dispatch_max_parts
    // parts and no multiplier changes that.
    if (part_count_of(ordered.size()) > finder::dispatch_max_parts) {
        throw std::runtime_error("no lookup dispatch for this catalogue: more than " +
                                 num(finder::dispatch_max_parts) + " parts");
    }
    for (unsigned attempt = 0; attempt < multipliers_to_try; ++attempt) {
        DispatchTables tables;
        tables.multiplier = multiplier_of(attempt);
        std::vector<std::vector<Key>> buckets(dispatch_buckets);
        // Files each key under its bucket, together with its part and its place there, taken from
        // the catalogue position as part_of_position(position) and position % part_size.
        for (std::size_t position = 0; position < ordered.size(); ++position) {
            const std::uint32_t hash = finder::key_hash(ordered[position].key(), tables.multiplier);
            buckets[dispatch_bucket(hash)].push_back(
                {hash, part_of_position(position), position % part_size});
        }
        // The first attempt that place accepts is returned, so the same catalogue always yields
        // the same multiplier and tables.
        if (place(buckets, tables)) return tables;
    }
    throw std::runtime_error("no lookup dispatch found for this catalogue: "
                             "two keys share a hash under every multiplier tried");
}

// Follows the generated entry_for_hash: hash, bucket, displacement, slot, then the fingerprint
// test. A matching slot turns back into a catalogue position as part * part_size + place. A text
// that is no key can still pass the fingerprint test, so only comparing keys settles it.
std::optional<std::size_t> dispatch_position(const DispatchTables& tables, std::string_view key) noexcept {
    const std::uint32_t hash = finder::key_hash(key, tables.multiplier);
    const std::uint16_t slot = tables.slots[dispatch_slot(hash, tables.displacements[dispatch_bucket(hash)])];
    if (!finder::dispatch_matches(hash, slot)) return std::nullopt;
    return finder::dispatch_part(slot) * part_size + finder::dispatch_index(slot);
}

// Packs each family's name and "/" into a 64-bit word, with byte i at bits 8i so the first byte is
// lowest, and sets 0xff over each byte used in the mask. A 3-byte name gives a 4-byte start and
// the mask 0xffffffff.
finder::KeyPrefixes<all_families.size()> key_prefixes() {
    finder::KeyPrefixes<all_families.size()> prefixes{};
    std::size_t names = 0;
    for (const Family family : all_families) {
        const std::string start = std::string(family_name(family)) + "/";
        // The start must fit in one 8-byte word, so the name itself may have at most 7 bytes.
        if (start.size() > 8) {
            throw std::runtime_error("no lookup dispatch for this catalogue: the family name \"" +
                                     std::string(family_name(family)) + "\" is longer than 7 bytes");
        }
        const auto f = static_cast<std::size_t>(family);
        for (std::size_t i = 0; i < start.size(); ++i) {
            prefixes.words[f] |= std::uint64_t{static_cast<unsigned char>(start[i])} << (8 * i);
            prefixes.masks[f] |= std::uint64_t{0xff} << (8 * i);
        }
        // Counts name bytes without the slash. The family names begin the text pool, and their
        // total must reach 8 so that the 8 bytes ending at a short slug never start before the
        // pool.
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
    // longest_slug sizes tail_masks so that every slug length from 0 to the longest has its own
    // mask.
    std::size_t longest_slug = 0;
    for (const Entry& entry : ordered) longest_slug = std::max(longest_slug, entry.slug.size());
    std::string out = generated_line(input_name, "the lookup dispatch over all " + num(ordered.size()) + " keys");
    out +=
        "//\n"
        "// The hash of a text picks a bucket; the bucket's displacement, xored into\n"
        "// the hash, picks a slot. The tables were searched at generation time so\n"
        "// that every key has a slot of its own, naming the key's lookup entry\n"
        "// (its part and its place there) and holding a fingerprint of its hash.\n"
        "// A text whose slot holds another fingerprint is no key; any other text\n"
        "// can only be the key of the slot's entry, which one comparison settles.\n"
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
        "\n";
    out += "constexpr std::uint64_t multiplier = " + hex64(tables.multiplier) + ";\n\n";
    out +=
        "// In one object, so that one address reaches all four:\n"
        "// - by family number (" + family_list() + "), the family's name and \"/\",\n"
        "//   the first word of its keys;\n"
        "// - by slug length, the bytes of the slug's last word that count\n"
        "//   (tail_mask);\n"
        "// - by bucket, the displacement: the bucket's number above the slot\n"
        "//   bits, the shift below;\n"
        "// - by slot, the part in the low four bits, the place in the part in the\n"
        "//   next eight, the fingerprint on top.\n"
        "constexpr struct {\n"
        "    KeyPrefixes<" + num(all_families.size()) + "> key_prefixes;\n"
        "    std::uint64_t tail_masks[" + num(longest_slug + 1) + "];\n"
        "    std::uint32_t displacements[dispatch_buckets];\n"
        "    std::uint16_t slots[dispatch_slots];\n"
        "} tables = {\n";
    // The initialiser is written in the member order of the struct just emitted: the family words
    // and masks, the tail masks, the displacements, then the slots.
    const auto prefixes = key_prefixes();
    out += "{\n    {";
    for (std::size_t f = 0; f < all_families.size(); ++f) out += (f == 0 ? "" : ", ") + hex64(prefixes.words[f]);
    out += "},\n    {";
    for (std::size_t f = 0; f < all_families.size(); ++f) out += (f == 0 ? "" : ", ") + hex64(prefixes.masks[f]);
    out += "},\n},\n{\n";
    std::vector<std::string> masks;
    for (std::size_t slug = 0; slug <= longest_slug; ++slug) masks.push_back(hex64(finder::tail_mask(slug)));
    // Four masks per row, with the last row taking what is left, so 10 masks give rows of 4, 4 and
    // 2.
    for (std::size_t i = 0; i < masks.size(); i += 4) {
        out += "   ";
        for (std::size_t j = i; j < std::min(i + 4, masks.size()); ++j) out += " " + masks[j] + ",";
        out += "\n";
    }
    out += "},\n{\n";
    out += number_rows(std::span<const std::uint32_t>(tables.displacements), 10);
    out += "},\n{\n";
    out += number_rows(std::span<const std::uint16_t>(tables.slots), 12);
    out += "}};\n\n";
    // The entry count of each part, from part_entries, which the generated slots_name_entries
    // checks every slot against at compile time.
    out += "constexpr std::size_t part_sizes[] = {";
    for (std::size_t part = 0; part < parts; ++part) {
        out += (part == 0 ? "" : ", ") + num(part_entries(ordered, part).size());
    }
    out +=
        "};\n"
        "\n"
        "// Every slot, the empty ones too, names an entry inside its part, which\n"
        "// is why entry_at needs no bounds check: a wrong table does not compile.\n"
        "constexpr bool slots_name_entries() {\n"
        "    for (const std::uint16_t slot : tables.slots) {\n"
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
        "// By part, where the part's entries lie, as an offset in bytes from the\n"
        "// table itself. The static linker works the offsets out (a difference of\n"
        "// two addresses inside the module), so the table needs no load-time\n"
        "// relocation, where a table of pointers would need one per part; and\n"
        "// finding an entry is two loads and two additions, where a switch over\n"
        "// the parts is a jump through a table and a jump back. Written in\n"
        "// assembly because C++ has no constant for the distance between two\n"
        "// objects; the parts' entries carry assembly names of their own\n"
        "// (finder/parts.hpp). Hidden like everything of the module.\n"
        "extern \"C\" [[gnu::visibility(\"hidden\")]] const std::int32_t glyphora_part_offsets[" + num(parts) + "];\n"
        "asm(\".pushsection .rodata.glyphora_part_offsets,\\\"a\\\"\\n\"\n"
        "    \".balign 4\\n\"\n"
        "    \".globl glyphora_part_offsets\\n\"\n"
        "    \".hidden glyphora_part_offsets\\n\"\n"
        "    \".type glyphora_part_offsets, %object\\n\"\n"
        "    \".size glyphora_part_offsets, " + num(4 * parts) + "\\n\"\n"
        "    \"glyphora_part_offsets:\\n\"\n";
    // One .long per part, the distance from the offset table to that part's records, named by
    // entries_symbol_prefix and the part number as the lookup header declares them. The .size
    // written above counts 4 bytes for each.
    for (std::size_t part = 0; part < parts; ++part) {
        out += "    \".long " + std::string(entries_symbol_prefix) + num(part) + " - glyphora_part_offsets\\n\"\n";
    }
    out +=
        "    \".popsection\\n\");\n"
        "\n"
        "namespace {\n"
        "\n"
        "inline const icon::PackedIcon* entry_at(std::uint16_t slot) noexcept {\n"
        "    const char* table = reinterpret_cast<const char*>(glyphora_part_offsets);\n"
        "    return reinterpret_cast<const icon::PackedIcon*>(table + glyphora_part_offsets[dispatch_part(slot)] +\n"
        "                                                    dispatch_entry_offset(slot));\n"
        "}\n"
        "\n"
        "// The entry whose key a text with this hash can be, or nullptr.\n"
        "inline const icon::PackedIcon* entry_for_hash(std::uint32_t hash) noexcept {\n"
        "    const std::uint16_t slot = tables.slots[dispatch_slot(hash, tables.displacements[dispatch_bucket(hash)])];\n"
        "    if (!dispatch_matches(hash, slot)) return nullptr;\n"
        "    return entry_at(slot);\n"
        "}\n"
        "\n"
        "// The entry whose key the text is, from its end words (end_words), or\n"
        "// nullptr: the hash of the words and the one comparison that decides.\n"
        "inline const icon::PackedIcon* find_by_words(std::string_view key, EndWords words) noexcept {\n"
        "    const icon::PackedIcon* entry = entry_for_hash(key_hash(words, key.size(), multiplier));\n"
        "    return entry != nullptr && has_long_key(*entry, key, words, tables.key_prefixes, tables.tail_masks) ? entry : nullptr;\n"
        "}\n"
        "\n"
        "// The comparison reads a text shorter than a word in two 4-byte halves,\n"
        "// and never reads one shorter than every key.\n"
        "static_assert(shortest_key >= 4, \"a key shorter than 4 bytes\");\n"
        "\n"
        "// A text shorter than a word: out of the usual way, so that the usual\n"
        "// way has no test of its own for it.\n"
        "[[gnu::noinline]] const icon::PackedIcon* find_short_entry(const char* data, std::size_t size) noexcept {\n"
        "    if (size < shortest_key) return nullptr;\n"
        "    const std::string_view key(data, size);\n"
        "    return find_by_words(key, end_words(key));\n"
        "}\n"
        "\n"
        "}  // namespace\n"
        "\n"
        "const icon::PackedIcon* entry_for_key(std::string_view key) noexcept {\n"
        "    return entry_for_hash(key_hash(key, multiplier));\n"
        "}\n"
        "\n"
        "const icon::PackedIcon* find_entry_in(const char* data, std::size_t size) noexcept {\n"
        "    if (size < 8) return find_short_entry(data, size);\n"
        "    // A text of 8 bytes or more, however long: its two end words are all\n"
        "    // that the hash reads, and a text longer than every key fails the\n"
        "    // comparison's first test, the length.\n"
        "    const std::string_view key(data, size);\n"
        "    return find_by_words(key, end_words(key));\n"
        "}\n"
        "\n"
        "}  // namespace glyphora::finder\n";
    return out;
}

}  // namespace glyphora::catalogue_gen
