#pragma once
// The hash behind the lookup dispatch. One definition serves both sides: the
// catalogue generator computes the dispatch tables with it at build time and
// the module computes it on every get_icon call, so the two cannot drift.
//
// It reads the length and at most three 8-byte words of the key (the first,
// the middle and the last), which tells all the catalogue's lookup keys
// apart (the generator refuses a catalogue where it does not). Any text can be hashed,
// however long or short; nothing past the view's end is read.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <string_view>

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

constexpr std::uint64_t key_hash(std::string_view key, std::uint64_t seed) noexcept {
    const char* bytes = key.data();
    const std::size_t size = key.size();
    std::uint64_t first = 0;
    std::uint64_t middle = 0;
    std::uint64_t last = 0;
    if (size >= 8) {
        first = load_le(bytes, 8);
        middle = load_le(bytes + size / 2 - 4, 8);
        last = load_le(bytes + size - 8, 8);
    } else {
        first = load_le(bytes, size);
    }
    // Three products that do not wait for each other, so a lookup waits for
    // one multiplication here, not three in a row.
    const std::uint64_t h = ((first ^ seed) * 0x9e3779b97f4a7c15ull) ^ ((last + size) * 0xc2b2ae3d27d4eb4full) ^
                            (middle * 0x165667b19e3779f9ull);
    return h ^ (h >> 29);
}

// The dispatch tables' shape: the top bits of the hash choose one of
// `dispatch_buckets` buckets; the bucket's displacement remixes the hash into
// one of `dispatch_slots` slots. Each key has a slot of its own, which names
// the key's lookup entry (its part and its place in the part) and holds a
// fingerprint of the key's hash; a slot that no key holds is `dispatch_empty`.
inline constexpr unsigned dispatch_bucket_bits = 10;
inline constexpr unsigned dispatch_slot_bits = 12;
inline constexpr std::size_t dispatch_buckets = std::size_t{1} << dispatch_bucket_bits;
inline constexpr std::size_t dispatch_slots = std::size_t{1} << dispatch_slot_bits;
inline constexpr std::uint16_t dispatch_empty = 0xffff;
// A slot: the entry's place in its part in the low eight bits, the part in
// the next four, four bits of fingerprint on top. So a part holds at most
// 256 entries and there are at most 15 parts (part 15 is never used, so the
// empty mark names no entry).
inline constexpr std::size_t dispatch_max_parts = 15;
inline constexpr std::size_t dispatch_max_part_size = 256;

constexpr std::size_t dispatch_bucket(std::uint64_t hash) noexcept {
    return static_cast<std::size_t>(hash >> (64 - dispatch_bucket_bits));
}

constexpr std::size_t dispatch_slot(std::uint64_t hash, std::uint16_t displacement) noexcept {
    const std::uint64_t mixed = (hash ^ (displacement * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
    return static_cast<std::size_t>(mixed >> (64 - dispatch_slot_bits));
}

// Four bits of the hash that did not choose the bucket.
constexpr unsigned dispatch_fingerprint(std::uint64_t hash) noexcept {
    return static_cast<unsigned>(hash >> 20) & 0xf;
}

constexpr std::uint16_t dispatch_entry(std::uint64_t hash, std::size_t part, std::size_t index) noexcept {
    return static_cast<std::uint16_t>(dispatch_fingerprint(hash) << 12 | part << 8 | index);
}

// A text with this hash can only be the key of the slot's entry. The empty
// mark is tested first: read as an entry it would name part 15.
constexpr bool dispatch_matches(std::uint64_t hash, std::uint16_t slot) noexcept {
    return slot != dispatch_empty && (slot >> 12) == dispatch_fingerprint(hash);
}

constexpr std::size_t dispatch_part(std::uint16_t slot) noexcept { return (slot >> 8) & 0xf; }
constexpr std::size_t dispatch_index(std::uint16_t slot) noexcept { return slot & 0xff; }

}  // namespace glyphora::finder
