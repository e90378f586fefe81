// The comparison that decides every lookup: equal texts of every length a key
// can have are the same, and a difference at any one place is found,
// whichever of the word, half-word and byte paths the length takes.

#include <gtest/gtest.h>

#include <string>

#include "finder/key_match.hpp"

namespace glyphora::finder {
namespace {

TEST(KeyMatch, SameBytesFindsADifferenceAtEveryPlaceOfEveryLength) {
    for (std::size_t count = 0; count <= 48; ++count) {
        // Texts inside larger buffers, so that a read past either end would
        // meet bytes that differ.
        std::string a = "<" + std::string(count, 'k') + ">";
        std::string b = "[" + std::string(count, 'k') + "]";
        for (std::size_t i = 0; i < count; ++i) a[1 + i] = b[1 + i] = static_cast<char>('a' + i % 26);
        EXPECT_TRUE(same_bytes(a.data() + 1, b.data() + 1, count)) << count;
        for (std::size_t at = 0; at < count; ++at) {
            std::string c = b;
            c[1 + at] ^= 0x20;
            EXPECT_FALSE(same_bytes(a.data() + 1, c.data() + 1, count)) << count << " at " << at;
        }
    }
}

}  // namespace
}  // namespace glyphora::finder
