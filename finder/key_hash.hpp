#pragma once
// The hash behind the lookup dispatch. One definition serves both sides: the
// catalogue generator computes the dispatch tables with it at build time and
// the module computes it on every get_icon call, so the two cannot drift.
//
// It reads the length and the first and the last 8-byte word of the text
// (they overlap when it is shorter than 16 bytes), which tells all the
// catalogue's lookup keys apart (the generator refuses a catalogue where it
// does not). Any text can be hashed, however long or short; nothing past the
// view's end is read. The two words are folded into one and multiplied once:
// the high half of a 64-bit product is the whole hash. That multiplication
// is one instruction on a 64-bit machine and three on a 32-bit one (the high
// half of a 64 x 64-bit product's low half), with no wide multiply anywhere.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace glyphora::finder {

// The little-endian value of the `count` (at most 8) bytes at `bytes`.
// At compile time (the generator's tables) byte by byte; at run time a
// full word is one unaligned load on a little-endian machine, where the
// byte loop would cost some thirty instructions a word.
constexpr std::uint64_t load_le(const char* bytes, std::size_t count) noexcept {
    if (!std::is_constant_evaluated() && std::endian::native == std::endian::little && count == 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
}

// The first and the last word of a text of 8 bytes or more, as the lookup
// also compares them against the key.
struct EndWords {
    std::uint64_t first;
    std::uint64_t last;
};

constexpr EndWords end_words(std::string_view text) noexcept {
    if (text.size() >= 8) return {load_le(text.data(), 8), load_le(text.data() + text.size() - 8, 8)};
    // A short text is its own first word; its last is the same bytes.
    const std::uint64_t word = load_le(text.data(), text.size());
    return {word, word};
}

// The hash of a text from its end words and its length under one of the
// generator's multipliers (odd, so that no bit of the folded word is lost).
// The last word is turned by half a word before the fold, so that the
// bytes the two words share when they overlap meet other bytes; on a 32-bit
// machine that turn costs nothing (it swaps two registers). The fold adds
// rather than xors: where the overlap is exactly half a word (a text of 12
// bytes) the turn brings the shared half onto itself, which an xor would
// cancel ("solid/bucket" and "solid/rocket" would fold alike) and a sum
// only doubles.
constexpr std::uint32_t key_hash(EndWords words, std::size_t size, std::uint64_t multiplier) noexcept {
    const std::uint64_t folded = words.first + size + std::rotl(words.last, 32);
    return static_cast<std::uint32_t>((folded * multiplier) >> 32);
}

constexpr std::uint32_t key_hash(std::string_view text, std::uint64_t multiplier) noexcept {
    return key_hash(end_words(text), text.size(), multiplier);
}

// The dispatch tables' shape: the top bits of the hash choose one of
// `dispatch_buckets` buckets; the bucket's displacement, xored into the low
// bits, chooses one of `dispatch_slots` slots. Each key has a slot of its
// own, which names the key's lookup entry (its part and its place in the
// part) and holds a fingerprint of the key's hash; a slot that no key holds
// is `dispatch_empty`.
inline constexpr unsigned dispatch_bucket_bits = 10;
inline constexpr unsigned dispatch_slot_bits = 12;
inline constexpr std::size_t dispatch_buckets = std::size_t{1} << dispatch_bucket_bits;
inline constexpr std::size_t dispatch_slots = std::size_t{1} << dispatch_slot_bits;
// A slot: the entry's place in its part in the low eight bits, the part in
// the next four, and on top the four bits of the key's hash just above the
// slot bits, in their own places. So a part holds at most 256 entries and
// there are at most 15 parts: part 15 is never used, so the empty mark names
// no entry whatever fingerprint it seems to carry. Its place is 0: the
// dispatch gives it an entry that matches no text, the first and only one
// of "part 15".
inline constexpr std::uint16_t dispatch_empty = 0xff00;
inline constexpr std::uint32_t dispatch_fingerprint_bits = 0xf000;
inline constexpr std::size_t dispatch_max_parts = 15;
inline constexpr std::size_t dispatch_max_part_size = 256;

constexpr std::size_t dispatch_bucket(std::uint32_t hash) noexcept {
    return hash >> (32 - dispatch_bucket_bits);
}

constexpr std::size_t dispatch_slot(std::uint32_t hash, std::uint16_t displacement) noexcept {
    return (hash ^ displacement) & (dispatch_slots - 1);
}

constexpr std::uint16_t dispatch_entry(std::uint32_t hash, std::size_t part, std::size_t index) noexcept {
    return static_cast<std::uint16_t>((hash & dispatch_fingerprint_bits) | part << 8 | index);
}

// A text with this hash can only be the key of the slot's entry, if any: the
// slot's fingerprint is the hash's. (The empty mark passes for one hash in
// sixteen; it names part 15, which holds nothing.)
constexpr bool dispatch_matches(std::uint32_t hash, std::uint16_t slot) noexcept {
    return ((slot ^ hash) & dispatch_fingerprint_bits) == 0;
}

constexpr std::size_t dispatch_part(std::uint16_t slot) noexcept { return (slot >> 8) & 0xf; }
constexpr std::size_t dispatch_index(std::uint16_t slot) noexcept { return slot & 0xff; }

}  // namespace glyphora::finder
