/*
 * Lays the ordered catalogue out as shared text pools plus one fixed-width record per entry.
 * Family names go into the word pool first. Times and sizes are then sorted and deduplicated, so
 * each record holds a one-byte index into them instead of the value. Each entry then appends its
 * svg and constant name, and places its slug and label in the word pool at most once. Every
 * offset, length and count passes through checked, which narrows it to its field's type or throws
 * std::runtime_error naming the quantity that did not fit.
 */
#include "catalogue_gen/pack.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>

#include "catalogue_gen/emit_text.hpp"

namespace glyphora::catalogue_gen {

namespace {

// Narrows value to T, or throws when it exceeds most, which defaults to T's maximum; for example
// checked<std::uint8_t>(255, ...) returns 255 and checked<std::uint8_t>(256, ...) throws.
template <class T>
T checked(std::uint64_t value, const char* what, std::uint64_t most = std::numeric_limits<T>::max()) {
    if (value > most) {
        throw std::runtime_error(std::string("the catalogue does not fit the lookup entries: ") + what + " " +
                                 num(value) + ", at most " + num(most));
    }
    return static_cast<T>(value);
}

// The offset of `text` in `pool`, appending it the first time.
std::uint64_t place(std::string& pool, std::map<std::string, std::uint64_t>& placed, const std::string& text) {
    // try_emplace offers the current pool size as the offset; for a text already placed, that
    // offer is dropped and the stored offset comes back. For example, with a 10-byte pool, "ab" is
    // placed at 10 and the pool grows to 12; a second "ab" returns 10 and appends nothing.
    const auto [found, inserted] = placed.try_emplace(text, pool.size());
    if (inserted) pool += text;
    return found->second;
}

}  // namespace

PackedCatalogue pack_catalogue(std::span<const Entry> ordered) {
    PackedCatalogue packed;
    for (const Family family : all_families) {
        const std::string_view name = family_name(family);
        // Each family's span records where its name starts in words and how long it is, so the
        // offset must fit 16 bits and the length 8.
        packed.families[static_cast<std::size_t>(family)] = {
            checked<std::uint16_t>(packed.words.size(), "word text offset"),
            checked<std::uint8_t>(name.size(), "family name length")};
        packed.words += name;
    }
    for (const Entry& entry : ordered) packed.times.push_back(entry.last_modified);
    std::sort(packed.times.begin(), packed.times.end());
    packed.times.erase(std::unique(packed.times.begin(), packed.times.end()), packed.times.end());
    for (const Entry& entry : ordered) packed.sizes.emplace_back(entry.width, entry.height);
    std::sort(packed.sizes.begin(), packed.sizes.end());
    packed.sizes.erase(std::unique(packed.sizes.begin(), packed.sizes.end()), packed.sizes.end());
    // Records store these indices in one byte, so up to 256 distinct values fit (size less one at
    // most 255). With no entries the subtraction wraps round and the check throws.
    checked<std::uint8_t>(packed.times.size() - 1, "distinct times less one");
    checked<std::uint8_t>(packed.sizes.size() - 1, "distinct sizes less one");

    std::map<std::string, std::uint64_t> placed_words;
    for (const Entry& entry : ordered) {
        // A record keeps only slug_length, and the label is read with that same length, so the two
        // must match byte for byte.
        if (entry.label.size() != entry.slug.size()) {
            throw std::runtime_error("the label of " + entry.key() + " is not as long as its slug");
        }
        PackedEntry out;
        // Only the start of the svg text is bounded, and it must lie below svg_offset_limit
        // because it shares a word with the key length.
        out.svg_offset = checked<std::uint32_t>(packed.svgs.size(), "svg text offset", svg_offset_limit - 1);
        out.svg_length = checked<std::uint16_t>(entry.svg.size(), "svg length");
        packed.svgs += entry.svg;
        out.name_offset = checked<std::uint16_t>(packed.names.size(), "name text offset");
        packed.names += entry.constant_name();
        // Slugs and labels share the word pool with the family names; an equal text from an
        // earlier entry reuses that entry's offset.
        out.slug_offset = checked<std::uint16_t>(place(packed.words, placed_words, entry.slug), "word text offset");
        out.label_offset =
            checked<std::uint16_t>(place(packed.words, placed_words, entry.label), "word text offset");
        out.slug_length = checked<std::uint8_t>(entry.slug.size(), "slug length");
        out.key_length = checked<std::uint8_t>(entry.key().size(), "key length", key_length_limit - 1);
        out.family = static_cast<std::uint8_t>(entry.family);
        out.time = static_cast<std::uint8_t>(
            std::lower_bound(packed.times.begin(), packed.times.end(), entry.last_modified) -
            packed.times.begin());
        out.size = static_cast<std::uint8_t>(
            std::lower_bound(packed.sizes.begin(), packed.sizes.end(), std::pair(entry.width, entry.height)) -
            packed.sizes.begin());
        packed.entries.push_back(out);
    }
    // The per-entry checks bound where texts start; this bounds where the last one ends, so the
    // whole word pool stays within 16-bit reach.
    checked<std::uint16_t>(packed.words.size(), "word text size");
    return packed;
}

}  // namespace glyphora::catalogue_gen
