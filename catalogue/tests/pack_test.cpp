// The limits of the lookup entries' fields: a catalogue that does not fit
// them is refused by name, never packed into offsets that wrap.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue_gen/pack.hpp"

namespace glyphora::catalogue_test {
namespace {

// Entries with distinct one-word slugs whose svg texts fill `before` bytes
// in all, and one more entry after them, whose svg starts at `before`.
std::vector<catalogue_gen::Entry> entries_with_last_svg_at(std::size_t before) {
    constexpr std::size_t longest_svg = 65535;  // the svg length's own limit
    std::vector<catalogue_gen::Entry> entries;
    for (std::size_t filled = 0; filled < before;) {
        catalogue_gen::Entry entry;
        entry.slug = "s" + std::to_string(entries.size());
        entry.label = entry.slug;
        entry.svg.assign(std::min(longest_svg, before - filled), 'x');
        filled += entry.svg.size();
        entries.push_back(std::move(entry));
    }
    catalogue_gen::Entry last;
    last.slug = "last";
    last.label = "Last";
    last.svg = "<svg/>";
    entries.push_back(std::move(last));
    return entries;
}

TEST(PackedEntries, AnSvgOffsetPastItsFieldIsRefusedByName) {
    const std::size_t limit = catalogue_gen::svg_offset_limit;
    const auto fits = catalogue_gen::pack_catalogue(entries_with_last_svg_at(limit - 1));
    EXPECT_EQ(fits.entries.back().svg_offset, limit - 1);
    EXPECT_EQ(fits.entries.back().key_length, std::string("solid/last").size());
    try {
        catalogue_gen::pack_catalogue(entries_with_last_svg_at(limit));
        FAIL() << "a catalogue whose svg offset needs more than its field was packed";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "the catalogue does not fit the lookup entries: svg text offset " +
                                                 std::to_string(limit) + ", at most " + std::to_string(limit - 1));
    }
}

}  // namespace
}  // namespace glyphora::catalogue_test
