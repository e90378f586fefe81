#pragma once
// The lookup dispatch, generated from the catalogue (finder/dispatch.cpp in
// the build tree): for any text, the one lookup entry whose key it can be,
// or nullptr when the dispatch alone shows that it is no key. Keys are
// unique, so every key names its own entry. A text that is no key mostly
// gets nullptr (its slot has another fingerprint); otherwise it gets some
// entry whose key it is not. Pure, constant data only, no
// initialisation.

#include <cstddef>
#include <string_view>

#include "icon/packed_icon.hpp"

namespace glyphora::finder {

const icon::PackedIcon* entry_for_key(std::string_view key) noexcept;

// The entry whose key is the `size` bytes at `data`, or nullptr:
// entry_for_key and the one comparison that decides, in one function with
// the tables, so that the words the hash reads are compared without being
// read again. Of a text longer than every key only the first and the last
// 8 bytes are read. It takes the view's parts apart: a 32-bit caller passes
// them in two registers, where a view would be stored to the stack first.
const icon::PackedIcon* find_entry_in(const char* data, std::size_t size) noexcept;

inline const icon::PackedIcon* find_entry(std::string_view key) noexcept {
    return find_entry_in(key.data(), key.size());
}

}  // namespace glyphora::finder
