#pragma once
// The lookup dispatch, generated from the catalogue (finder/dispatch.cpp in
// the build tree): for any text, the number of the one lookup part that can
// hold it as a key, or -1 when the dispatch alone shows that it is no key.
// Keys are unique, so every key has exactly one such part. A text that is no
// key mostly gets -1 (a 12-bit fingerprint has to match); otherwise it gets
// some part, which then finds nothing. Pure, constant data only, no
// initialisation.

#include <string_view>

namespace glyphora::finder {

int part_for_key(std::string_view key) noexcept;

}  // namespace glyphora::finder
