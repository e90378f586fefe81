// The compiled lookup parts against the catalogue: every key is found by
// its own part only, with the catalogue's record, and near misses by none
// (every one-byte edit of every key is key_edits_test.cpp's).

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "catalogue/tests/reference_catalogue.hpp"
#include "catalogue_gen/release.hpp"
#include "finder/parts.hpp"
#include "finder/tests/expect_record.hpp"

namespace glyphora::catalogue_test {
namespace {

using catalogue_gen::Entry;
using namespace std::string_view_literals;

// The parts that recognise `key`.
std::vector<int> parts_finding(std::string_view key) {
    // Asks all the parts in ascending order through find_parts and keeps the numbers of those that
    // answer, so a key that two parts both know shows up as two numbers rather than one.
    std::vector<int> parts;
    for (int part = 0; part < static_cast<int>(finder::part_count); ++part) {
        if (finder::find_parts[part](key)) parts.push_back(part);
    }
    return parts;
}

TEST(FinderParts, EveryKeyIsFoundByItsOwnPartOnly) {
    const auto catalogue = reference_catalogue();
    ASSERT_EQ(catalogue.size(), catalogue_gen::release::entries);
    for (std::size_t position = 0; position < catalogue.size(); ++position) {
        const Entry& entry = catalogue[position];
        const std::string key = entry.key();
        SCOPED_TRACE(key);
        // Under the split that parts.hpp describes, each part holds 200 consecutive positions, so
        // position 450 belongs to part 2.
        const int own = static_cast<int>(catalogue_gen::part_of_position(position));
        // Comparing the whole list catches both failures at once: a key its own part misses, and a
        // key that some other part also answers.
        ASSERT_EQ(parts_finding(key), std::vector<int>{own});
        const auto record = finder::find_parts[own](key);
        ASSERT_TRUE(record.has_value());
        expect_record(*record, entry);
    }
}

TEST(FinderParts, NearMissesFindNothing) {
    // The misses are near forms of real keys: a changed case, padding, an embedded NUL (the sv
    // literal keeps it, so "solid/0\0" is 8 bytes), a trailing newline, a backslash for the slash,
    // and prefixes or extensions of real keys.
    constexpr std::array<std::string_view, 22> misses = {
        "SOLID/0"sv,   "Solid/0"sv,   "solid/0 "sv,         " solid/0"sv,        "solid/0\0"sv,
        "solid/"sv,    "solid"sv,     "/0"sv,               "0"sv,               ""sv,
        "SOLID_0"sv,   "solid//0"sv,  "solid/0/"sv,         "regular/0"sv,       "bookmark"sv,
        "solid/bookmar"sv, "solid/bookmarks"sv, "solid/book-open-reade"sv, "brands/zhihu2"sv,
        "solid/\xc3\xa9"sv, "solid\\0"sv, "solid/0\n"sv,
    };
    for (const std::string_view miss : misses) {
        // The size is printed because NUL and newline bytes do not show in the quoted text.
        EXPECT_EQ(parts_finding(miss), std::vector<int>{}) << '"' << miss << "\" (" << miss.size() << " bytes)";
    }
}

TEST(FinderParts, AKeyViewIntoALongerBufferMatchesByItsLength) {
    const std::string buffer = "xxsolid/bookmarks";
    // The byte right after the view is 's', so a match that looked past the view's size would be
    // comparing against "solid/bookmarks" instead.
    const std::string_view key = std::string_view(buffer).substr(2, 14);  // "solid/bookmark", no terminator
    ASSERT_EQ(key, "solid/bookmark");
    const auto record = finder::find_part_1(key);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->slug, "bookmark");
    EXPECT_EQ(record->family, "solid");

    // "solid/1" follows "solid/0" directly, so only the length of the 7-byte view separates the
    // two keys.
    const std::string zeros = "solid/0solid/1";
    const auto zero = finder::find_part_0(std::string_view(zeros).substr(0, 7));
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->slug, "0");
    EXPECT_EQ(zero->label, "0");
    EXPECT_EQ(zero->svg.size(), 281u);
}

}  // namespace
}  // namespace glyphora::catalogue_test
