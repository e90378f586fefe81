#pragma once
// Puts a new set of generated files in place as one.
//
// The output directory DIR is a symbolic link into DIR.sets/, a folder the
// generator owns, where each run builds a complete set in a fresh folder of
// its own and then turns the link to it with one rename. Whoever reads
// DIR/finder/part_00.cpp, before, during or after a run, a failed one or a
// killed one, reads through the link the whole old set or the whole new
// one. A file whose content did not change is hard-linked from the old set
// into the new one, so it keeps its inode and its modification time, and a
// build that compares times rebuilds only what depends on changed files.
// Each run first removes what a killed run left in DIR.sets/ (a half-built
// folder, a link not yet renamed, an old set not yet removed), and at its
// end the old set.
//
// A real directory at DIR (the layout of an older generator, or a build
// tree from before) that holds nothing but files of the set, or nothing at
// all, is taken as the old set and swapped for the link in one step; one
// that holds anything else is refused and left alone.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace glyphora::catalogue_gen {

struct GeneratedFile {
    std::string path;  // relative to the output directory, e.g. "finder/part_03.cpp"
    std::string text;
};

// Returns false with a diagnostic line in `error` when the new set could not
// be put in place; the old set then stands as it was, and what this run
// made is removed again.
bool write_outputs(const std::filesystem::path& out_dir, const std::vector<GeneratedFile>& files,
                   std::string& error);

// The fault seam: every step of write_outputs that changes the file system
// first asks before_step, naming the step ("write finder/part_03.cpp",
// "switch"). The generator itself is built without the seam, where the
// question is a constant and costs nothing. The test build
// (CATALOGUE_GEN_FAULT_SEAM) lets a test stop there: a nonzero answer is
// the errno the step fails with, and a hook may also end the process there.
namespace output_seam {
#ifdef CATALOGUE_GEN_FAULT_SEAM
using Hook = int (*)(std::string_view step);
extern Hook hook;
int before_step(std::string_view step);
#else
constexpr int before_step(std::string_view) noexcept { return 0; }
#endif
}  // namespace output_seam

}  // namespace glyphora::catalogue_gen
