#pragma once
// The lookup dispatch, finder/dispatch.cpp: a hash table built at generation
// time that names, for any text, the one lookup entry whose key it can be
// (finder/dispatch.hpp declares the function, finder/key_hash.hpp holds the
// hash both sides share).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalogue_gen/catalogue.hpp"
#include "finder/key_hash.hpp"
#include "finder/key_match.hpp"

namespace glyphora::catalogue_gen {

// The assembly names of the lookup parts' entries, this followed by the part
// number: the dispatch's table of offsets names them (finder/parts.hpp
// declares them).
inline constexpr std::string_view entries_symbol_prefix = "glyphora_find_entries_";

// Where the dispatch goes, relative to the output directory.
inline constexpr std::string_view dispatch_file_path = "finder/dispatch.cpp";

struct DispatchTables {
    std::uint64_t multiplier = 0;
    std::array<std::uint32_t, finder::dispatch_buckets> displacements{};
    std::array<std::uint16_t, finder::dispatch_slots> slots{};
};

// Tables under which every key of `ordered` (catalogue order) has a slot of
// its own naming its part. Deterministic: the same catalogue gives the same
// tables. Throws std::runtime_error if no multiplier in its range works (two
// keys that the hash cannot tell apart).
DispatchTables build_dispatch(std::span<const Entry> ordered);

// The catalogue position of the entry that `tables` name for `key`, or
// nothing, as the generated code computes it.
std::optional<std::size_t> dispatch_position(const DispatchTables& tables, std::string_view key) noexcept;

// The first words of each family's keys: its name and "/". Throws
// std::runtime_error for a name longer than 7 bytes, or for names shorter
// than 8 bytes in all (the text pool begins with them, and the comparison
// of a short slug reads the word that ends where the slug ends).
finder::KeyPrefixes<all_families.size()> key_prefixes();

std::string emit_dispatch(std::string_view input_name, std::span<const Entry> ordered);

}  // namespace glyphora::catalogue_gen
