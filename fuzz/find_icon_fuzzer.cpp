// libFuzzer target: any byte string offered to get_icon's lookup (the one in
// finder/lookup.hpp) and to the plain walk over the parts must be found
// exactly when it is a lookup key, and then give that key's record.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "finder/lookup.hpp"
#include "finder/tests/key_oracle.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    glyphora::finder_test::oracle();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The view ends where the input ends: a lookup that reads past its
    // length runs into the sanitizer's redzone.
    const std::string_view key(reinterpret_cast<const char*>(data), size);
    const std::string by_lookup = glyphora::finder_test::disagreement(key, glyphora::finder::find_icon(key));
    const std::string by_parts = glyphora::finder_test::disagreement(key, glyphora::finder::find_icon_in_order(key));
    if (!by_lookup.empty() || !by_parts.empty()) {
        std::fprintf(stderr, "lookup disagrees with the data for \"%s\":\n  find_icon: %s\n  parts in order: %s\n",
                     glyphora::finder_test::printable(key).c_str(), by_lookup.empty() ? "agrees" : by_lookup.c_str(),
                     by_parts.empty() ? "agrees" : by_parts.c_str());
        std::abort();
    }
    return 0;
}
