// The catalogue as the generator reads it from the project's data: its
// telling rows, the cut into parts, the first positions, and the rules that
// derive labels, keys, constant names and the order.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/tests/reference_catalogue.hpp"
#include "catalogue_gen/release.hpp"
#include "catalogue_gen/catalogue.hpp"

namespace glyphora::catalogue_test {
namespace {

using catalogue_gen::Entry;
using catalogue_gen::Family;

// One expected row of the catalogue: its position in catalogue order, every field as read, and the
// two names derived from family and slug. svg_bytes is the length of the built svg, not of the
// path column.
struct TellingRow {
    std::size_t position;
    std::string_view family;
    std::string_view slug;
    std::string_view label;
    std::uint16_t width;
    std::uint16_t height;
    std::uint32_t last_modified;
    std::size_t svg_bytes;
    std::string_view key;
    std::string_view constant_name;
};

// Rows chosen for what they show: 0 and 2000 open parts 0 and 10; 399 and 400 are the last of part
// 1 and the first of part 2, a solid and its regular; 10 is the first slug that is not a single
// digit; 378 has the shortest svg; 622 has the smallest width, 128; and 1413 has a 38-byte slug,
// so its key reaches the 44-byte maximum.
constexpr std::array<TellingRow, 10> telling_rows = {{
    {0, "solid", "0", "0", 320, 512, 1739374286, 281, "solid/0", "SOLID_0"},
    {10, "brands", "42-group", "42 Group", 640, 512, 1739383810, 453, "brands/42-group", "BRANDS_42_GROUP"},
    {204, "solid", "bookmark", "Bookmark", 384, 512, 1739376862, 271, "solid/bookmark", "SOLID_BOOKMARK"},
    {205, "regular", "bookmark", "Bookmark", 384, 512, 1739376862, 355, "regular/bookmark", "REGULAR_BOOKMARK"},
    {378, "solid", "circle", "Circle", 512, 512, 1739381620, 148, "solid/circle", "SOLID_CIRCLE"},
    {399, "solid", "circle-left", "Circle Left", 512, 512, 1739374523, 359, "solid/circle-left", "SOLID_CIRCLE_LEFT"},
    {400, "regular", "circle-left", "Circle Left", 512, 512, 1739374523, 408, "regular/circle-left", "REGULAR_CIRCLE_LEFT"},
    {622, "solid", "ellipsis-vertical", "Ellipsis Vertical", 128, 512, 1739375991, 287, "solid/ellipsis-vertical", "SOLID_ELLIPSIS_VERTICAL"},
    {1413, "solid", "person-walking-dashed-line-arrow-right", "Person Walking Dashed Line Arrow Right", 640, 512, 1739381474, 1370,
     "solid/person-walking-dashed-line-arrow-right", "SOLID_PERSON_WALKING_DASHED_LINE_ARROW_RIGHT"},
    {2000, "solid", "viruses", "Viruses", 640, 512, 1739377565, 1330, "solid/viruses", "SOLID_VIRUSES"},
}};

// Guards the count first, so indexing by position below stays inside the vector.
TEST(ReferenceCatalogue, TellingRowsStandAtTheirPositionsWithTheirFields) {
    const auto catalogue = reference_catalogue();
    ASSERT_EQ(catalogue.size(), catalogue_gen::release::entries);
    for (const TellingRow& row : telling_rows) {
        SCOPED_TRACE(row.key);
        const Entry& entry = catalogue[row.position];
        EXPECT_EQ(catalogue_gen::family_name(entry.family), row.family);
        EXPECT_EQ(entry.slug, row.slug);
        EXPECT_EQ(entry.label, row.label);
        EXPECT_EQ(entry.width, row.width);
        EXPECT_EQ(entry.height, row.height);
        EXPECT_EQ(entry.last_modified, row.last_modified);
        EXPECT_EQ(entry.svg.size(), row.svg_bytes);
        EXPECT_EQ(entry.key(), row.key);
        EXPECT_EQ(entry.constant_name(), row.constant_name);
        // The viewBox is rebuilt from the row's width and the fixed height 512, e.g. width 320
        // gives "viewBox=\"0 0 320 512\"". On failure the first 80 bytes of the svg are printed.
        const std::string view_box = "viewBox=\"0 0 " + std::to_string(row.width) + " 512\"";
        EXPECT_NE(entry.svg.find(view_box), std::string::npos) << entry.svg.substr(0, 80);
    }
}

TEST(ReferenceCatalogue, SvgIsTheEnvelopeAroundThePath) {
    // Position 378 is solid/circle, whose 48-byte path is the shortest the row rules allow. Its
    // svg is 148 bytes, so the envelope around a path in a width-512 icon takes 100 bytes.
    const Entry& circle = reference_catalogue()[378];
    ASSERT_EQ(circle.key(), "solid/circle");
    EXPECT_EQ(circle.path.size(), 48u);
    EXPECT_EQ(circle.svg,
              "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 512 512\"><path "
              "fill=\"currentColor\" d=\"" + circle.path + "\"/></svg>");
}

// The release's table of parts against the data: the generator holds each
// part's first and last key against it, but not how many entries of each
// family it holds, so a wrong figure there is caught here.
TEST(ReferenceCatalogue, EachPartHoldsTheEntriesAndFamiliesOfTheReleasesTable) {
    // The generator checks only the first and last keys of each part against the table; this test
    // also checks each part's size and its count per family.
    const auto catalogue = reference_catalogue();
    const auto& parts_table = catalogue_gen::release::parts;
    // The table must have one row per part: 2089 entries give ten parts of 200 and one of 89, so
    // 11 rows.
    ASSERT_EQ(parts_table.size(), catalogue_gen::part_count_of(catalogue.size()));
    for (std::size_t part = 0; part < parts_table.size(); ++part) {
        SCOPED_TRACE("part " + std::to_string(part));
        const auto& row = parts_table[part];
        const auto entries = catalogue_gen::part_entries(catalogue, part);
        ASSERT_EQ(entries.size(), row.entries);
        std::array<std::size_t, 3> per_family{};
        // The family's enum value indexes the count, so the test relies on solid, regular and
        // brands being 0, 1 and 2, the order of per_family in the table.
        for (const Entry& entry : entries) ++per_family[static_cast<std::size_t>(entry.family)];
        EXPECT_EQ(per_family, row.per_family);
        EXPECT_EQ(entries.front().key(), row.first);
        EXPECT_EQ(entries.back().key(), row.last);
    }
}

// The cut into parts on catalogues of every shape it meets: empty, shorter
// than a part, a part exactly, one entry into the next, and the release's
// size. Parts are consecutive runs of part_size entries, the last one
// shorter; part_of_position names the part whose run holds a position.
TEST(PartCut, ConsecutiveRunsOfAPartSizeCoverTheWholeOrder) {
    // The cut depends only on the number of entries, so default-constructed entries are enough;
    // the counts cover empty, shorter than one part, one part exactly, one past a part and the
    // release's size.
    constexpr std::size_t size = catalogue_gen::part_size;
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, size - 1, size, size + 1, 2 * size,
                                    2 * size + 1, catalogue_gen::release::entries}) {
        SCOPED_TRACE(std::to_string(count) + " entries");
        const std::vector<Entry> ordered(count);
        const std::span<const Entry> all(ordered);
        std::size_t parts = 0;
        std::size_t covered = 0;
        // Walks the parts until part_entries returns an empty span. With 0 entries the first span
        // is already empty, so parts stays 0.
        for (auto run = catalogue_gen::part_entries(all, 0); !run.empty();
             run = catalogue_gen::part_entries(all, ++parts)) {
            // Stops an endless loop if part_entries never returns an empty span.
            ASSERT_LE(parts, count) << "more parts than entries";
            // Each run must start exactly where the previous one ended; comparing pointers into
            // the same vector also catches a copy or a gap.
            ASSERT_EQ(run.data(), ordered.data() + covered) << "part " << parts << " is not the next run";
            // Only the final run may be short. For 2089 entries, runs 0 to 9 must hold 200 each
            // and run 10 holds 89.
            if (covered + run.size() < count) {
                EXPECT_EQ(run.size(), size) << "part " << parts << " is short but not last";
            } else {
                EXPECT_LE(run.size(), size) << "part " << parts;
            }
            for (std::size_t position = covered; position < covered + run.size(); ++position) {
                // Every position inside a run must map back to that run's number, e.g. positions
                // 200 to 399 to part 1.
                ASSERT_EQ(catalogue_gen::part_of_position(position), parts) << "position " << position;
            }
            covered += run.size();
        }
        EXPECT_EQ(covered, count);
        // The count must agree with the walk: 0 entries give 0 parts, 201 give 2.
        EXPECT_EQ(catalogue_gen::part_count_of(count), parts);
        // Part numbers past the end, even far past, must yield an empty span rather than fail.
        EXPECT_TRUE(catalogue_gen::part_entries(all, parts + 1).empty());
        EXPECT_TRUE(catalogue_gen::part_entries(all, parts + 1000).empty());
    }
}

// Positions 0 to 9 hold the ten single-digit solid slugs by value. They are followed by the brands
// slugs 42-group and 500px, which compare as bytes, '4' before '5'.
TEST(ReferenceCatalogue, DigitSlugsComeFirstInNumericOrder) {
    const auto catalogue = reference_catalogue();
    const std::array<std::string_view, 12> first_keys = {
        "solid/0", "solid/1", "solid/2", "solid/3", "solid/4", "solid/5",
        "solid/6", "solid/7", "solid/8", "solid/9", "brands/42-group", "brands/500px"};
    for (std::size_t position = 0; position < first_keys.size(); ++position) {
        EXPECT_EQ(catalogue[position].key(), first_keys[position]) << "position " << position;
    }
}

// Duplicates are found by sorting copies and checking that no two neighbours are equal.
TEST(ReferenceCatalogue, KeysAndConstantNamesAreDistinct) {
    const auto catalogue = reference_catalogue();
    std::vector<std::string> keys;
    std::vector<std::string> names;
    for (const Entry& entry : catalogue) {
        keys.push_back(entry.key());
        names.push_back(entry.constant_name());
        // A key and its constant name have the same length, since the slash and each hyphen both
        // become one underscore: "brands/42-group" and "BRANDS_42_GROUP" are both 15 bytes.
        EXPECT_EQ(keys.back().size(), names.back().size()) << keys.back();
    }
    std::sort(keys.begin(), keys.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

// Each hyphen-separated piece gets its first byte raised if it is a letter, and the rest stays as
// it is: "w3c" gives "W3c", not "W3C", and "500px" stays "500px".
TEST(LabelRule, RaisesOnlyALeadingLetterOfEachPiece) {
    struct Case {
        std::string_view slug;
        std::string_view label;
    };
    constexpr std::array<Case, 7> cases = {{
        {"w3c", "W3c"},
        {"500px", "500px"},
        {"dice-d20", "Dice D20"},
        {"42-group", "42 Group"},
        {"arrow-down-1-9", "Arrow Down 1 9"},
        {"0", "0"},
        {"person-walking-dashed-line-arrow-right", "Person Walking Dashed Line Arrow Right"},
    }};
    for (const Case& c : cases) EXPECT_EQ(catalogue_gen::label_for_slug(c.slug), c.label) << c.slug;

    // The catalogue's own rows agree.
    const auto catalogue = reference_catalogue();
    // Each case's slug must exist in the data, and the first row found with it must carry the same
    // label.
    for (const Case& c : cases) {
        const auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                        [&](const Entry& e) { return e.slug == c.slug; });
        ASSERT_NE(found, catalogue.end()) << c.slug;
        EXPECT_EQ(found->label, c.label);
    }
}

TEST(NameRules, KeyAndConstantNameFollowFamilyAndSlug) {
    EXPECT_EQ(catalogue_gen::lookup_key(Family::brands, "42-group"), "brands/42-group");
    EXPECT_EQ(catalogue_gen::constant_name(Family::brands, "42-group"), "BRANDS_42_GROUP");
    EXPECT_EQ(catalogue_gen::constant_name(Family::regular, "a-b-c9"), "REGULAR_A_B_C9");
    EXPECT_EQ(catalogue_gen::lookup_key(Family::regular, "a-b-c9"), "regular/a-b-c9");
}

// Sets only family and slug, the two fields the ordering cases below depend on.
Entry entry(Family family, std::string_view slug) {
    Entry e;
    e.family = family;
    e.slug = std::string(slug);
    return e;
}

// The order: slugs made only of digits come first, by numeric value. All other slugs compare byte
// by byte, where '-' sorts below letters and a prefix sorts first. Family breaks a tie.
TEST(CatalogueOrder, SortsDigitSlugsNumericallyThenBytesThenFamily) {
    // Each case: a before b.
    struct Case {
        Family family_a;
        std::string_view a;
        Family family_b;
        std::string_view b;
    };
    constexpr Family s = Family::solid;
    constexpr Family r = Family::regular;
    constexpr Family b = Family::brands;
    constexpr std::array<Case, 11> cases = {{
        {s, "2", s, "10"},          // numeric value, not characters
        {s, "9", b, "42-group"},    // digits-only slugs before everything else
        {s, "10", b, "42-group"},
        {b, "42-group", b, "500px"},
        {b, "500px", s, "a"},       // a leading digit sorts below letters
        {s, "angle-up", s, "angles-down"},  // "-" below every letter
        {s, "book-tanakh", s, "bookmark"},
        {s, "box-tissue", s, "boxes-packing"},
        {s, "dice-d20", s, "dice-d6"},      // digits as characters here
        {s, "book-open", s, "book-open-reader"},  // a prefix first
        {r, "bookmark", s, "bookmarks"},
    }};
    // Each pair is checked both ways, so a comparison that returns true for both orders also
    // fails.
    for (const Case& c : cases) {
        const Entry first = entry(c.family_a, c.a);
        const Entry second = entry(c.family_b, c.b);
        EXPECT_TRUE(catalogue_gen::catalogue_less(first, second)) << c.a << " < " << c.b;
        EXPECT_FALSE(catalogue_gen::catalogue_less(second, first)) << c.a << " < " << c.b;
    }

    // One slug in all three families, given in reverse, must come out as solid, regular, brands.
    std::vector<Entry> shared = {entry(b, "x"), entry(r, "x"), entry(s, "x")};
    catalogue_gen::sort_into_catalogue_order(shared);
    EXPECT_EQ(shared[0].family, s);
    EXPECT_EQ(shared[1].family, r);
    EXPECT_EQ(shared[2].family, b);
    // An entry is never less than itself; a sort needs this of its comparison.
    EXPECT_FALSE(catalogue_gen::catalogue_less(shared[0], shared[0]));
}

}  // namespace
}  // namespace glyphora::catalogue_test
