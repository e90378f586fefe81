// Writes the fuzzer's seed corpus into a folder: every lookup key, and for
// each key a few of its one-byte edits (a fixed sample, so the corpus is the
// same on every run and stays some thousands of files).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "finder/tests/key_edits.hpp"
#include "finder/tests/key_oracle.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    std::mt19937 pick(20250612);
    long written = 0;
    auto write = [&](std::string_view text) {
        std::ofstream(folder / ("seed-" + std::to_string(written++)), std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    for (const auto& [key, expected] : glyphora::finder_test::oracle()) {
        write(key);
        std::vector<std::string> edits;
        glyphora::finder_test::for_each_edit(key, [&](std::string_view text) { edits.emplace_back(text); });
        for (int i = 0; i < 3; ++i) write(edits[pick() % edits.size()]);
    }
    std::printf("seed corpus: %ld inputs in %s\n", written, folder.c_str());
    return 0;
}
