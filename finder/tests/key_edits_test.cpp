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

TEST(KeyEdits, AnEmptySlotNamesNoEntryWhateverTheFingerprint) {
    // The empty mark carries the fingerprint 0xf; a text whose hash has it
    // passes the fingerprint test there, and must still find nothing: the
    // mark names part 15, which no catalogue has. ("solid/network-wireud"
    // was such a text under an earlier slot layout.)
    for (std::uint32_t fingerprint : {0x0u, 0x3u, 0xfu}) {
        EXPECT_EQ(finder::dispatch_matches(fingerprint << 12, finder::dispatch_empty), fingerprint == 0xf)
            << fingerprint;
    }
    EXPECT_GE(finder::dispatch_part(finder::dispatch_empty), finder::part_count);
    Checker checker;
    checker.check("solid/network-wireud");
    EXPECT_TRUE(checker.failures().empty()) << joined(checker.failures());
}

}  // namespace
}  // namespace glyphora::finder_test
