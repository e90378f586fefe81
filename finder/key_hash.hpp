#pragma once
// The hash behind the lookup dispatch. One definition serves both sides: the
// catalogue generator computes the dispatch tables with it at build time and
// the module computes it on every get_icon call, so the two cannot drift.
//
// It reads the length and at most three 8-byte words of the key (the first,
// the middle and the last), which tells all 2089 lookup keys apart (the
// generator refuses a catalogue where it does not). Any text can be hashed,
// however long or short; nothing past the view's end is read.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace glyphora::finder {

// The little-endian value of the `count` (at most 8) bytes at `bytes`.
// Written byte by byte so that it is constexpr and endian-neutral; compilers
// turn the fixed-size case into one load.
constexpr std::uint64_t load_le(const char* bytes, std::size_t count) noexcept {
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
    std::uint64_t h = (first ^ seed) * 0x9e3779b97f4a7c15ull;
    h = (h ^ (last + size)) * 0xc2b2ae3d27d4eb4full;
    h = (h ^ middle) * 0x165667b19e3779f9ull;
    return h ^ (h >> 29);
}

// The dispatch tables' shape: the top bits of the hash choose one of
// `dispatch_buckets` buckets; the bucket's displacement remixes the hash into
// one of `dispatch_slots` slots. Each key has a slot of its own, which holds
// the key's part number and a fingerprint of the key's hash; a slot that no
// key holds is `dispatch_empty`.
inline constexpr unsigned dispatch_bucket_bits = 10;
inline constexpr unsigned dispatch_slot_bits = 12;
inline constexpr std::size_t dispatch_buckets = std::size_t{1} << dispatch_bucket_bits;
inline constexpr std::size_t dispatch_slots = std::size_t{1} << dispatch_slot_bits;
inline constexpr std::uint16_t dispatch_empty = 0xffff;

constexpr std::size_t dispatch_bucket(std::uint64_t hash) noexcept {
    return static_cast<std::size_t>(hash >> (64 - dispatch_bucket_bits));
}

constexpr std::size_t dispatch_slot(std::uint64_t hash, std::uint16_t displacement) noexcept {
    const std::uint64_t mixed = (hash ^ (displacement * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
    return static_cast<std::size_t>(mixed >> (64 - dispatch_slot_bits));
}

// A slot's content for a key of `part` with this hash: the part in the low
// four bits, twelve bits of the hash (not those that chose the bucket) above.
constexpr std::uint16_t dispatch_entry(std::uint64_t hash, int part) noexcept {
    return static_cast<std::uint16_t>(((hash >> 20) & 0xfff) << 4 | static_cast<unsigned>(part));
}

// The part that a text with this hash can belong to, given its slot's
// content, or -1 when the slot proves it is no key (empty, or holding a key
// with another fingerprint). The empty mark is tested first: read as an
// entry it would carry the fingerprint 0xfff and the part 15, which a text
// whose hash has that fingerprint would otherwise match.
constexpr int dispatch_part_of(std::uint64_t hash, std::uint16_t entry) noexcept {
    if (entry == dispatch_empty) return -1;
    return (entry >> 4) == ((hash >> 20) & 0xfff) ? (entry & 0xf) : -1;
}

}  // namespace glyphora::finder
