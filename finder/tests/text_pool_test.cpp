// The compact entries against the catalogue: each one unpacks to its
// entry's record and constant name, and the texts lie where the layout
// promises (the names together in catalogue order, every svg text once).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "catalogue/tests/reference_catalogue.hpp"
#include "catalogue_gen/release.hpp"
#include "finder/key_match.hpp"
#include "finder/parts.hpp"
#include "finder/tests/expect_record.hpp"
#include "icon/packed_icon.hpp"

namespace glyphora::catalogue_test {
namespace {

using catalogue_gen::Entry;

TEST(TextPool, EveryEntryUnpacksToItsRecordAndName) {
    const auto catalogue = reference_catalogue();
    std::size_t position = 0;
    for (const auto entries : finder::find_entries) {
        for (const icon::PackedIcon& packed : entries) {
            ASSERT_LT(position, catalogue.size());
            const Entry& entry = catalogue[position++];
            SCOPED_TRACE(entry.key());
            const icon::Icon record = icon::unpack(packed);
            expect_record(record, entry);
            EXPECT_EQ(icon::constant_name(packed), entry.constant_name());
            EXPECT_EQ(icon::key_length(packed), entry.key().size());
            EXPECT_TRUE(finder::has_key(packed, entry.key()));
        }
    }
    EXPECT_EQ(position, catalogue.size());
}

TEST(TextPool, NamesLieTogetherAndEverySvgTextOnce) {
    // Import reads the names one after another; the svg texts follow each
    // other in catalogue order with nothing between or doubled.
    std::size_t name_at = 0;
    std::size_t svg_at = 0;
    for (const auto entries : finder::find_entries) {
        for (const icon::PackedIcon& packed : entries) {
            const std::string_view name = icon::constant_name(packed);
            ASSERT_EQ(name.data(), icon::text::names + name_at) << name;
            name_at += name.size();
            const icon::Icon record = icon::unpack(packed);
            ASSERT_EQ(record.svg.data(), icon::text::svgs + svg_at) << name;
            svg_at += record.svg.size();
        }
    }
    EXPECT_EQ(svg_at, catalogue_gen::release::expected_svg_bytes);
}

TEST(TextPool, AKeyMatchesItsEntryWholeOnly) {
    const icon::PackedIcon& bookmark = *std::find_if(
        finder::find_entries_1, std::end(finder::find_entries_1),
        [](const icon::PackedIcon& e) { return finder::has_key(e, "solid/bookmark"); });
    ASSERT_EQ(icon::unpack(bookmark).slug, "bookmark");
    const std::string buffer = "xsolid/bookmarks";
    for (const std::string_view text : {std::string_view(buffer).substr(1), std::string_view(buffer).substr(0, 15),
                                        std::string_view("regular/bookmark"), std::string_view("solid_bookmark"),
                                        std::string_view("solid/bookmarK"), std::string_view("")}) {
        EXPECT_FALSE(finder::has_key(bookmark, text)) << text;
    }
    EXPECT_TRUE(finder::has_key(bookmark, std::string_view(buffer).substr(1, 14)));
}

}  // namespace
}  // namespace glyphora::catalogue_test
