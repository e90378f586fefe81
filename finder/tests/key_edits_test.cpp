// Every lookup key and every one-byte edit of it, offered to get_icon's
// lookup and to the plain walk over the parts, held against the icon data.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "finder/key_hash.hpp"
#include "catalogue_gen/release.hpp"
#include "finder/lookup.hpp"
#include "finder/tests/key_edits.hpp"
#include "finder/tests/key_oracle.hpp"

namespace glyphora::finder_test {
namespace {

// Offers the text from a buffer of exactly its size, so a read past the end
// reaches the sanitizer's redzone, and collects disagreements.
class Checker {
public:
    void check(std::string_view text) {
        ++checked_;
        auto exact = std::make_unique<char[]>(text.size());
        std::copy(text.begin(), text.end(), exact.get());
        const std::string_view key(exact.get(), text.size());
        note(key, "find_icon", disagreement(key, finder::find_icon(key)));
        note(key, "parts in order", disagreement(key, finder::find_icon_in_order(key)));
    }
    long checked() const { return checked_; }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    void note(std::string_view key, const char* lookup, const std::string& wrong) {
        if (wrong.empty()) return;
        if (failures_.size() < 20) failures_.push_back(std::string(lookup) + " \"" + printable(key) + "\": " + wrong);
        ++failed_;
    }
    long checked_ = 0;
    long failed_ = 0;
    std::vector<std::string> failures_;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

TEST(KeyEdits, EveryKeyAndEveryOneByteEditOfItAgreeWithTheData) {
    Checker checker;
    long keys = 0;
    long edits_that_are_keys = 0;
    for (const auto& [key, expected] : oracle()) {
        checker.check(key);
        ++keys;
        for_each_edit(key, [&](std::string_view text) {
            edits_that_are_keys += oracle().count(text) != 0;
            checker.check(text);
        });
    }
    EXPECT_EQ(keys, static_cast<long>(catalogue_gen::release::entries));
    // Deletions, insertions and substitutions over every position of every key.
    EXPECT_GT(checker.checked(), 4'000'000);
    // Many keys are one byte away from another ("solid/book-open" and
    // "solid/book-open-reader" are not, "solid/0" and "solid/1" are), so
    // the edits also reach keys, which must then be found.
    EXPECT_GT(edits_that_are_keys, 0);
    EXPECT_TRUE(checker.failures().empty()) << joined(checker.failures());
}

TEST(KeyEdits, TextsOfNoKeyLengthFindNothing) {
    Checker checker;
    for (std::string text : {std::string(), std::string("s"), std::string("solid/"), std::string(45, 'a'),
                             std::string("solid/person-walking-dashed-line-arrow-rightx"),
                             std::string(1 << 16, 'x'), std::string("solid/0\0", 8)}) {
        checker.check(text);
    }
    EXPECT_TRUE(checker.failures().empty()) << joined(checker.failures());
}

TEST(KeyEdits, EveryPrefixAndSuffixOfEveryKeyAgreesWithTheData) {
    // Every length from nothing up: texts shorter than every key (not read),
    // the short way (4 to 7 bytes, two overlapping halves of a word), two
    // overlapping words and on to words apart. Some cuts are keys
    // themselves, which must then be found.
    Checker checker;
    for (const auto& [key, expected] : oracle()) {
        for (std::size_t n = 0; n < key.size(); ++n) {
            checker.check(std::string_view(key).substr(0, n));
            checker.check(std::string_view(key).substr(key.size() - n));
        }
    }
    EXPECT_TRUE(checker.failures().empty()) << joined(checker.failures());
}

TEST(KeyEdits, TextsLongerThanEveryKeyWithAKeysEndWordsFindNothing) {
    // The hash reads only a text's end words and its length, however long it
    // is; a text with a key's first and last 8 bytes around other middles,
    // as long as a key or far longer, is no key and must be told apart by
    // the comparison.
    Checker checker;
    for (const auto& [key, expected] : oracle()) {
        if (key.size() < 16) continue;
        const std::string head = key.substr(0, 8);
        const std::string tail = key.substr(key.size() - 8);
        for (const std::size_t middle : {key.size() - 16 + 1, std::size_t{29}, std::size_t{200}}) {
            checker.check(head + std::string(middle, '-') + tail);
        }
    }
    EXPECT_TRUE(checker.failures().empty()) << joined(checker.failures());
}

TEST(KeyEdits, AnEmptySlotNamesTheFirstEntryUnderTheOneFingerprintItCarries) {
    // The empty mark carries the fingerprint 0xf and names the first entry of
    // the first part: a text that reaches an empty slot with that fingerprint
    // is compared with that entry's key, and found only if it is that key.
    for (std::uint32_t fingerprint : {0x0u, 0x3u, 0xfu}) {
        EXPECT_EQ(finder::dispatch_matches(fingerprint << 12, finder::dispatch_empty), fingerprint == 0xf)
            << fingerprint;
    }
    EXPECT_EQ(finder::dispatch_part(finder::dispatch_empty), 0u);
    EXPECT_EQ(finder::dispatch_index(finder::dispatch_empty), 0u);
    // Texts that the dispatch sends to the first entry though they are not
    // its key: by an empty slot or by that key's own slot, all must find
    // nothing. Among a few thousand short texts some do.
    const icon::PackedIcon* first = &finder::find_entries[0][0];
    Checker checker;
    long sent_to_first = 0;
    for (int n = 0; n < 200000 && sent_to_first < 20; ++n) {
        const std::string text = "solid/x" + std::to_string(n);
        if (finder::entry_for_key(text) != first) continue;
        ++sent_to_first;
        checker.check(text);
        EXPECT_EQ(finder::find_entry(text), nullptr) << text;
    }
    EXPECT_GT(sent_to_first, 0);
    EXPECT_TRUE(checker.failures().empty()) << joined(checker.failures());
}

}  // namespace
}  // namespace glyphora::finder_test
