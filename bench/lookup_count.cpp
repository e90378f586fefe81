// The dispatched lookup alone (the call from get_icon's side included), for counting its instructions on a machine
// that has no callgrind (an ARM build run under qemu-user; see
// bench/instructions-arm.sh): find_entry on each text of a file in turn,
// round and round, N lookups in all. Texts are one a line.
//
//   glyphora_lookup_count N FILE   exits 0 when every lookup answered as
//                                  the first round did

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "finder/lookup.hpp"

// The lookup as get_icon makes it, behind a call of its own, so that the
// count can take this function and what it calls and nothing else.
[[gnu::noinline]] const glyphora::icon::PackedIcon* lookup(std::string_view text) {
    return glyphora::finder::find_entry(text);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s N FILE\n", argv[0]);
        return 2;
    }
    const long n = std::atol(argv[1]);
    std::ifstream in(argv[2]);
    std::vector<std::string> texts;
    for (std::string line; std::getline(in, line);) texts.push_back(line);
    if (texts.empty()) {
        std::fprintf(stderr, "%s: no texts\n", argv[2]);
        return 2;
    }
    std::vector<const glyphora::icon::PackedIcon*> first(texts.size());
    long found = 0;
    for (long i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) % texts.size();
        const glyphora::icon::PackedIcon* entry = lookup(texts[at]);
        if (i < static_cast<long>(texts.size())) first[at] = entry;
        else if (entry != first[at]) return 1;
        found += entry != nullptr;
    }
    std::printf("%ld of %ld lookups found an entry\n", found, n);
    return 0;
}
