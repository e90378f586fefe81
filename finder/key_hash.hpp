#pragma once
// The hash behind the lookup dispatch. One definition serves both sides: the
// catalogue generator computes the dispatch tables with it at build time and
// the module computes it on every get_icon call, so the two cannot drift.
//
// It reads the length and the first and the last 8-byte word of the text
// (they overlap when it is shorter than 16 bytes), which tells all the
// catalogue's lookup keys apart (the generator refuses a catalogue where it
// does not). Any text can be hashed, however long or short; nothing past the
// view's end is read.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace glyphora::finder {

// The little-endian value of the `count` (at most 8) bytes at `bytes`.
// At compile time (the generator's tables) byte by byte; at run time on a
// little-endian machine a full word is one unaligned load, and 4 to 7 bytes
// are two 4-byte loads that overlap (the bytes they share are the same, so
// or-ing them in place is exact), where the byte loop would cost some
// thirty instructions a word. Shorter texts are no keys and take the loop.
constexpr std::uint64_t load_le(const char* bytes, std::size_t count) noexcept {
    if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
        if (count == 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes, sizeof word);
            return word;
        }
        if (count >= 4) {
            std::uint32_t low;
            std::uint32_t high;
            std::memcpy(&low, bytes, sizeof low);
            std::memcpy(&high, bytes + count - 4, sizeof high);
            return std::uint64_t{low} | std::uint64_t{high} << (8 * (count - 4));
        }
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
}

// The first and the last word of a text, which the hash reads and the
// lookup also compares against the key.
struct EndWords {
    std::uint64_t first;
    std::uint64_t last;
};

constexpr EndWords end_words(std::string_view text) noexcept {
    if (text.size() >= 8) return {load_le(text.data(), 8), load_le(text.data() + text.size() - 8, 8)};
    // A short text is its own first word, in the low bytes. Its last word
    // is the same bytes at the top, where a longer text's last word has its
    // last bytes: so the lookup compares a short slug against the text's
    // last word as it compares a long one (has_long_key).
    const std::uint64_t word = load_le(text.data(), text.size());
    return {word, text.empty() ? 0 : word << (64 - 8 * text.size())};
}

// The hash of a text from its end words and its length under one of the
// generator's multipliers (odd, so that no bit of the sum is lost): the two
// words and eight times the length summed into one word and multiplied
// once, of which the top 22 bits are the hash. The length counts eightfold
// so that it does not meet the lowest byte of the last word
// ("solid/comment-dollar" and "solid/comments-dollar" differ there by one
// and in length by one). A sum is one instruction on a 64-bit machine (two
// with the carry on a 32-bit one), and the product's top half is one
// multiply on a 64-bit machine and three on a 32-bit one (the low words'
// full product and two low products), with no wide multiply anywhere. The
// multiplier takes all 64 bits: one below 2^32 would carry a difference in
// the sum's low bytes into the top bits only by chance. The top ten bits of
// the hash are the bucket, the low twelve the place before the bucket's
// displacement.
constexpr std::uint32_t key_hash(EndWords words, std::size_t size, std::uint64_t multiplier) noexcept {
    const std::uint64_t folded = words.first + words.last + 8 * std::uint64_t{size};
    return static_cast<std::uint32_t>((folded * multiplier) >> 42);
}

constexpr std::uint32_t key_hash(std::string_view text, std::uint64_t multiplier) noexcept {
    return key_hash(end_words(text), text.size(), multiplier);
}

// The dispatch tables' shape: the top bits of the hash choose one of
// `dispatch_buckets` buckets; the bucket's displacement, xored into the
// hash, leaves one of `dispatch_slots` slots. A displacement holds the
// bucket's own number above the slot bits, so that the xor clears them and
// no mask is needed. Each key has a slot of its own, which names the key's
// lookup entry (its part and its place in the part) and holds a
// fingerprint: the low four bits of the key's bucket.
inline constexpr unsigned dispatch_bucket_bits = 10;
inline constexpr unsigned dispatch_slot_bits = 12;
inline constexpr unsigned dispatch_hash_bits = dispatch_bucket_bits + dispatch_slot_bits;
inline constexpr std::size_t dispatch_buckets = std::size_t{1} << dispatch_bucket_bits;
inline constexpr std::size_t dispatch_slots = std::size_t{1} << dispatch_slot_bits;
// A slot: the part in the low four bits, the entry's place in its part in
// the next eight, and on top the fingerprint, where the hash holds the low
// bits of its bucket. So there are at most 16 parts of at most 256 entries,
// and the slot's low twelve bits less the part are the entry's offset in
// bytes in its part (an entry is 16 bytes), which the lookup adds as it
// stands. A slot that no key holds names the first entry of the first part,
// with the fingerprint 0xf: a text that reaches it and passes the
// fingerprint is compared with that key, and found only if it is that key,
// which is the right answer whatever slot it came by.
inline constexpr std::uint16_t dispatch_empty = 0xf000;
inline constexpr std::uint32_t dispatch_fingerprint_bits = 0xf000;
inline constexpr std::size_t dispatch_max_parts = 16;
inline constexpr std::size_t dispatch_max_part_size = 256;

constexpr std::size_t dispatch_bucket(std::uint32_t hash) noexcept { return hash >> dispatch_slot_bits; }

// The displacement that moves a bucket's keys by `shift` (below
// dispatch_slots): the bucket's number, which the xor clears, and the shift.
constexpr std::uint32_t dispatch_displacement(std::size_t bucket, std::uint32_t shift) noexcept {
    return static_cast<std::uint32_t>(bucket << dispatch_slot_bits) ^ shift;
}

// The slot of a hash under its bucket's displacement.
constexpr std::size_t dispatch_slot(std::uint32_t hash, std::uint32_t displacement) noexcept {
    return hash ^ displacement;
}

constexpr std::uint16_t dispatch_entry(std::uint32_t hash, std::size_t part, std::size_t index) noexcept {
    return static_cast<std::uint16_t>((hash & dispatch_fingerprint_bits) | index << 4 | part);
}

// A text with this hash can only be the key of the slot's entry, if any: the
// slot's fingerprint is the hash's.
constexpr bool dispatch_matches(std::uint32_t hash, std::uint16_t slot) noexcept {
    return ((slot ^ hash) & dispatch_fingerprint_bits) == 0;
}

constexpr std::size_t dispatch_part(std::uint16_t slot) noexcept { return slot & 0xf; }
constexpr std::size_t dispatch_index(std::uint16_t slot) noexcept { return (slot >> 4) & 0xff; }
// The entry's offset in bytes in its part.
constexpr std::size_t dispatch_entry_offset(std::uint16_t slot) noexcept { return slot & 0xff0; }

}  // namespace glyphora::finder
