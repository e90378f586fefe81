#pragma once
// Whether a text is an entry's lookup key: the one comparison that decides a
// lookup once the dispatch or a part has named the candidate entry.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "finder/key_hash.hpp"
#include "icon/packed_icon.hpp"

namespace glyphora::finder {

// True when the `count` bytes at `a` and at `b` are the same. For the short
// texts of a key (at most a few dozen bytes) this is a handful of word
// loads, where a call to memcmp costs more than the comparison: a text of
// 8 bytes or more is compared 8 bytes at a time, the last word overlapping
// the one before; a shorter one in two overlapping halves. Nothing outside
// either text is read. The word loop leaves at the first difference, which
// also keeps it scalar: vector code for it costs more set-up than the few
// words of a slug take.
inline bool same_bytes(const char* a, const char* b, std::size_t count) noexcept {
    auto word = [](const char* at) {
        std::uint64_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
    };
    auto half = [](const char* at) {
        std::uint32_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
    };
    if (count >= 8) {
        for (std::size_t i = 0; i + 8 < count; i += 8) {
            if (word(a + i) != word(b + i)) return false;
        }
        return word(a + count - 8) == word(b + count - 8);
    }
    if (count >= 4) return ((half(a) ^ half(b)) | (half(a + count - 4) ^ half(b + count - 4))) == 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// True when `key` is this entry's lookup key, byte for byte: its family's
// name, "/", its slug.
inline bool has_key(const icon::PackedIcon& entry, std::string_view key) noexcept {
    const icon::text::Span family = icon::text::families[entry.family];
    return key.size() == family.length + 1u + entry.slug_length &&
           same_bytes(key.data(), icon::text::words + family.offset, family.length) &&
           key[family.length] == '/' &&
           same_bytes(key.data() + family.length + 1, icon::text::words + entry.slug_offset, entry.slug_length);
}

// The starts that the keys of each family share, its name and "/", as the
// first word of a key: by family number, `words[f]` holds the bytes and
// `masks[f]` selects the bytes (at most 8) that hold them. In one object, so
// that one address reaches both.
template <std::size_t Families>
struct KeyPrefixes {
    std::uint64_t words[Families];
    std::uint64_t masks[Families];
};

// Of the word that ends where a slug of `slug` bytes ends, the bytes that
// no earlier word of the slug covers: all 8 for a slug of a whole number of
// words, else the top (slug mod 8). A table of these by slug length spares
// the lookup a shift by a count it must first work out, which on a 32-bit
// machine is a dozen instructions for a 64-bit word.
constexpr std::uint64_t tail_mask(std::size_t slug) noexcept {
    return slug % 8 == 0 ? ~std::uint64_t{0} : ~std::uint64_t{0} << (8 * (8 - slug % 8));
}

// has_key for a text of 4 bytes or more whose end words are `words`
// (end_words): the same answer, with the words the hash has already read
// compared whole. The length is the entry's own and the family's start is
// the first word masked; the slug is the text's end (the lengths agreeing),
// compared word by word from its start, and its last word is the text's
// last, of which only the bytes that no earlier word covered count
// (`tail_masks[slug length]`, tail_mask above). So a slug shorter than a
// word is the top bytes of the text's last word, against the word of the
// pool that ends where the slug ends; that word starts before the slug,
// inside the pool, which begins with the family names, 8 bytes or more (the
// generator refuses a catalogue where they are fewer). A slug is never
// empty. The slug's words are or-ed into one difference, tested once: a
// slug of up to 24 bytes, nearly every slug of the catalogue, takes no
// loop.
template <std::size_t Families>
inline bool has_long_key(const icon::PackedIcon& entry, std::string_view key, EndWords words,
                         const KeyPrefixes<Families>& prefixes, const std::uint64_t* tail_masks) noexcept {
    const std::size_t family = entry.family;
    // The length and the family's start in one test: both differences zero.
    if ((((words.first ^ prefixes.words[family]) & prefixes.masks[family]) | (key.size() ^ entry.key_length)) != 0) {
        return false;
    }
    const std::size_t slug = entry.slug_length;
    const char* theirs = icon::text::words + entry.slug_offset;
    // The bytes of the slug's last word that differ, of those that count.
    const std::uint64_t last = (words.last ^ load_le(theirs + slug - 8, 8)) & tail_masks[slug];
    if (slug <= 8) return last == 0;
    const char* ours = key.data() + key.size() - slug;
    std::uint64_t differ = load_le(ours, 8) ^ load_le(theirs, 8);
    if (slug > 16) {
        differ |= load_le(ours + 8, 8) ^ load_le(theirs + 8, 8);
        if (slug > 24) {
            for (std::size_t i = 16; i + 8 < slug; i += 8) {
                if (load_le(ours + i, 8) != load_le(theirs + i, 8)) return false;
            }
        }
    }
    return (differ | last) == 0;
}

}  // namespace glyphora::finder
