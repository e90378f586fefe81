// The lookup dispatch against the plain walk over the parts: for every key
// and for every other text tried, the one entry that the dispatch names
// answers exactly what asking all parts in order answers.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/tests/reference_catalogue.hpp"
#include "catalogue_gen/emit_dispatch.hpp"
#include "catalogue_gen/release.hpp"
#include "finder/dispatch.hpp"
#include "finder/key_hash.hpp"
#include "finder/lookup.hpp"

namespace glyphora::catalogue_test {
namespace {

using catalogue_gen::Entry;
using namespace std::string_view_literals;

// The catalogue position of the lookup entry that the dispatch names for
// `text`, or -1 for none.
long dispatched_position(std::string_view text) {
    const icon::PackedIcon* entry = finder::entry_for_key(text);
    if (entry == nullptr) return -1;
    for (std::size_t part = 0; part < finder::part_count; ++part) {
        const auto entries = finder::find_entries[part];
        if (entry >= entries.data() && entry < entries.data() + entries.size()) {
            return static_cast<long>(part * catalogue_gen::part_size) + (entry - entries.data());
        }
    }
    ADD_FAILURE() << "the dispatch named an entry outside every part for \"" << text << '"';
    return -2;
}

// Same answer: both nothing, or the same record of the same part (its text
// views point at the same bytes).
void expect_same_answer(std::string_view text) {
    const std::optional<icon::Icon> dispatched = finder::find_icon(text);
    const std::optional<icon::Icon> walked = finder::find_icon_in_order(text);
    ASSERT_EQ(dispatched.has_value(), walked.has_value())
        << '"' << text << "\" (" << text.size() << " bytes), dispatched to entry " << dispatched_position(text);
    if (!dispatched) return;
    EXPECT_EQ(dispatched->svg.data(), walked->svg.data());
    EXPECT_EQ(dispatched->svg.size(), walked->svg.size());
    EXPECT_EQ(dispatched->slug, walked->slug);
    EXPECT_EQ(dispatched->family, walked->family);
    EXPECT_EQ(dispatched->label, walked->label);
    EXPECT_EQ(dispatched->last_modified, walked->last_modified);
    EXPECT_EQ(dispatched->width, walked->width);
    EXPECT_EQ(dispatched->height, walked->height);
}

// The run-time loads of a text up to a word long give the value that the
// generator's byte-by-byte reading gives, for every length, with bytes that
// differ from one another and have the high bit set (a sign extension
// would spread it); each text is an exact-length copy, so that a read past
// it shows under the sanitizers and memcheck.
TEST(FinderDispatch, TheRunTimeLoadOfEveryShortLengthIsTheByteValue) {
    const std::string bytes = "\x81\x92\xa3\xb4\xc5\xd6\xe7\xf8";
    for (std::size_t count = 0; count <= bytes.size(); ++count) {
        const std::vector<char> text(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < count; ++i) {
            expected |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
        }
        EXPECT_EQ(finder::load_le(text.data(), count), expected) << count << " bytes";
    }
}

TEST(FinderDispatch, EveryKeyNamesItsOwnEntryAndFindsItsRecord) {
    const auto catalogue = reference_catalogue();
    ASSERT_EQ(catalogue.size(), catalogue_gen::release::entries);
    for (std::size_t position = 0; position < catalogue.size(); ++position) {
        const std::string key = catalogue[position].key();
        SCOPED_TRACE(key);
        ASSERT_EQ(dispatched_position(key), static_cast<long>(position));
        const auto record = finder::find_icon(key);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->slug, catalogue[position].slug);
        EXPECT_EQ(record->family, catalogue_gen::family_name(catalogue[position].family));
        expect_same_answer(key);
    }
}

TEST(FinderDispatch, TextsThatAreNoKeysFindNothingEitherWay) {
    const std::string long_text(4096, 's');
    const std::vector<std::string_view> texts = {
        ""sv, "s"sv, "solid"sv, "solid/"sv, "/0"sv, "0"sv, "bookmark"sv, "Solid/0"sv, "SOLID/0"sv,
        "SOLID_0"sv, " solid/0"sv, "solid/0 "sv, "solid/0/"sv, "solid//0"sv, "solid/0\0"sv, "regular/0"sv,
        "solid/bookmar"sv, "solid/bookmarks"sv, "solid/book-open-"sv, "brands/zhihu2"sv, "solid/\xc3\xa9"sv,
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff"sv, "solid/person-walking-dashed-line-arrow-right-"sv, long_text,
    };
    for (const std::string_view text : texts) {
        expect_same_answer(text);
        EXPECT_FALSE(finder::find_icon(text).has_value()) << '"' << text << '"';
    }
}

TEST(FinderDispatch, AlteredKeysAndRandomTextsAgreeWithTheWalk) {
    const auto catalogue = reference_catalogue();
    std::vector<std::string> keys;
    for (const Entry& entry : catalogue) keys.push_back(entry.key());

    std::mt19937_64 random(20250611);
    constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789-/";
    auto pick = [&](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        switch (round % 4) {
        case 0: {  // a key with one byte changed, inserted or removed
            text = keys[pick(keys.size())];
            const std::size_t at = pick(text.size() + 1);
            const char byte = alphabet[pick(alphabet.size())];
            switch (pick(3)) {
            case 0: if (at < text.size()) text[at] = byte; break;
            case 1: text.insert(at, 1, byte); break;
            default: if (at < text.size()) text.erase(at, 1); break;
            }
            break;
        }
        case 1:  // the family of one key joined to the slug of another
            text = keys[pick(keys.size())];
            text = text.substr(0, text.find('/') + 1) + keys[pick(keys.size())].substr(keys[0].find('/') + 1);
            break;
        case 2:  // key-alphabet text of a key's length range and beyond
            for (std::size_t n = pick(50); n > 0; --n) text += alphabet[pick(alphabet.size())];
            break;
        default:  // any bytes at all
            for (std::size_t n = pick(64); n > 0; --n) text += static_cast<char>(random());
            break;
        }
        expect_same_answer(text);
        if (HasFatalFailure()) return;
    }
}

TEST(FinderDispatch, TheTablesAreTheSameFromTheGeneratorLibrary) {
    // The tables the generator builds, applied by its own helper, name the
    // same entry as the compiled dispatch for keys and for other texts.
    const auto catalogue = reference_catalogue();
    const catalogue_gen::DispatchTables tables = catalogue_gen::build_dispatch(catalogue);
    const auto position = [&](std::string_view text) {
        const auto found = catalogue_gen::dispatch_position(tables, text);
        return found ? static_cast<long>(*found) : -1L;
    };
    for (const Entry& entry : catalogue) {
        const std::string key = entry.key();
        ASSERT_EQ(position(key), dispatched_position(key)) << key;
    }
    for (const std::string_view text : {""sv, "solid/0x"sv, "regular/0"sv, "brands/zhihu-"sv, "solid/bookmarkx"sv}) {
        EXPECT_EQ(position(text), dispatched_position(text)) << text;
    }
}

TEST(FinderDispatch, KeysThatTheHashCannotTellApartAreRefused) {
    // The same key twice, in two parts or in one: no table gives both a slot
    // of their own, so building fails instead of emitting a wrong one.
    const auto catalogue = reference_catalogue();
    std::vector<Entry> entries(catalogue.begin(), catalogue.begin() + 201);
    EXPECT_NO_THROW(catalogue_gen::build_dispatch(entries));
    entries[200] = entries[0];
    EXPECT_THROW(catalogue_gen::build_dispatch(entries), std::runtime_error);
    entries[200] = catalogue[200];
    entries[1] = entries[0];
    EXPECT_THROW(catalogue_gen::build_dispatch(entries), std::runtime_error);
}

TEST(FinderDispatch, KeysThatAPlainerFoldWouldConfuseHashApart) {
    // The hash sums the end words and eight times the length. Keys that
    // differ where the two words overlap (12 bytes: the last word repeats the
    // top half of the first), and keys whose last word and length both
    // differ by one ("comment" and "comments": a sum with the length counted
    // once would fold them alike), must still hash apart.
    const std::vector<std::vector<std::string_view>> groups = {
        {"solid/bucket"sv, "solid/rocket"sv, "solid/ticket"sv},
        {"solid/pallet"sv, "solid/wallet"sv},
        {"solid/comment-dollar"sv, "solid/comments-dollar"sv},
    };
    for (const std::uint64_t multiplier : {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0xff51afd7ed558ccdull}) {
        for (const auto& group : groups) {
            std::set<std::uint32_t> hashes;
            for (const std::string_view key : group) hashes.insert(finder::key_hash(key, multiplier));
            EXPECT_EQ(hashes.size(), group.size()) << group.front() << " under " << multiplier;
        }
    }
}

TEST(FinderDispatch, MostTextsThatAreNoKeysAreRejectedWithoutAComparison) {
    // A four-bit fingerprint (the bucket's low bits) turns away 15 of 16 of
    // the texts that come from another bucket, to an empty slot or a full
    // one, so some 94% of misses compare no bytes. Were the fingerprint
    // lost, every miss would still be answered right, each at the cost of a
    // comparison.
    const auto catalogue = reference_catalogue();
    std::size_t rejected = 0;
    for (const Entry& entry : catalogue) {
        if (finder::entry_for_key(entry.key() + "x") == nullptr) ++rejected;
    }
    EXPECT_GT(rejected, catalogue.size() * 9 / 10);
}

}  // namespace
}  // namespace glyphora::catalogue_test
