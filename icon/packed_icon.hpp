#pragma once
// The form in which the generated parts hold their copies of the records: a
// compact entry of small integers that locate the record's texts in the
// catalogue's shared text pools (icon/icon_text.cpp in the build tree). It
// holds no pointer, so the tables need no load-time relocation and stay in
// read-only data, shared by every process. `unpack` turns an entry into the
// Icon record on demand; the views point into the pools, which live as long
// as the module.
//
// The pools: `names` holds the constant names in catalogue order, the only
// text read at import; `words` holds the family names, the slugs and the
// labels, read by lookups and attribute reads; `svgs` holds every svg text
// once. The first two lie together, apart from the svg texts.

#include <cstdint>
#include <string_view>

#include "icon/icon.hpp"

namespace glyphora::icon {

namespace text {

// Hidden, like everything of the module but its entry: so the code reaches
// the pools PC-relative, with no GOT entry (a load-time relocation each on
// armhf). -fvisibility=hidden does not reach declarations; this does.
#pragma GCC visibility push(hidden)

struct Span {
    std::uint16_t offset;
    std::uint8_t length;
};

struct Size {
    std::uint16_t width;
    std::uint16_t height;
};

extern const char names[];
extern const char words[];
extern const char svgs[];
extern const Span families[];      // by family number, in `words`
extern const std::uint32_t times[];  // the distinct modification times
extern const Size sizes[];         // the distinct (width, height) pairs

#pragma GCC visibility pop

}  // namespace text

// The svg offset and the key's length share a word: every svg text starts
// below 16 MiB (the generator refuses a catalogue where one does not), and
// the lookup's first test reads the key's length whole, with no sum of the
// family's and the slug's lengths.
inline constexpr unsigned svg_offset_bits = 24;

struct PackedIcon {
    std::uint32_t svg_offset : svg_offset_bits;       // in text::svgs
    std::uint32_t key_length : 32 - svg_offset_bits;  // family, "/", slug
    std::uint16_t svg_length;
    std::uint16_t name_offset;   // in text::names; the name is as long as the key
    std::uint16_t slug_offset;   // in text::words
    std::uint16_t label_offset;  // in text::words; the label is as long as the slug
    std::uint8_t slug_length;
    std::uint8_t family;         // index into text::families
    std::uint8_t time;           // index into text::times
    std::uint8_t size;           // index into text::sizes
};

static_assert(sizeof(PackedIcon) == 16);

// The lookup key's length: family, "/", slug.
inline std::size_t key_length(const PackedIcon& entry) noexcept { return entry.key_length; }

// The module constant's name, as long as the key.
inline std::string_view constant_name(const PackedIcon& entry) noexcept {
    return {text::names + entry.name_offset, key_length(entry)};
}

inline Icon unpack(const PackedIcon& entry) noexcept {
    const text::Span family = text::families[entry.family];
    const text::Size size = text::sizes[entry.size];
    return Icon{
        {text::svgs + entry.svg_offset, entry.svg_length},
        {text::words + entry.slug_offset, entry.slug_length},
        text::times[entry.time],
        {text::words + family.offset, family.length},
        size.width,
        size.height,
        {text::words + entry.label_offset, entry.slug_length},
    };
}

}  // namespace glyphora::icon
