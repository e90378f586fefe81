#pragma once
// Whether a text is an entry's lookup key: the one comparison that decides a
// lookup once the dispatch or a part has named the candidate entry.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

}  // namespace glyphora::finder
