// The catalogue_gen program itself, run as the build runs it: exit status,
// diagnostics on standard error, and what it leaves in the output
// directory, for good data, broken data and a bad command line.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/tests/reference_catalogue.hpp"
#include "catalogue_gen/generator.hpp"
#include "catalogue_gen/release.hpp"

namespace glyphora::catalogue_test {
namespace {

namespace fs = std::filesystem;

// Opened in binary mode so the bytes read back compare exactly with the generated texts; an
// unopened file adds nothing, so the result is then empty.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return std::move(contents).str();
}

void write(const fs::path& path, const std::string& text) {
    // Parent folders are made first, so a fixture can be placed deep inside an output directory
    // that does not exist yet.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every regular file below `dir`, relative to it, sorted.
std::vector<std::string> files_below(const fs::path& dir) {
    std::vector<std::string> files;
    // A directory that was never made gives an empty list rather than throwing.
    if (!fs::exists(dir)) return files;
    // A link at `dir` itself is followed, which lets the tests list an output directory after it
    // has become a link; only regular files are kept, so folders show only through the files they
    // hold.
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        if (item.is_regular_file()) files.push_back(fs::relative(item.path(), dir).string());
    }
    // Sorted so the list compares equal to a sorted path list whatever order the walk takes.
    std::sort(files.begin(), files.end());
    return files;
}

// Single quotes keep spaces in the temporary path as one shell word.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Built once per test process and shared by every test that asks; the input name matches the
// `--input` value the runs pass, so the library's texts can be compared with what the program
// writes.
const catalogue_gen::Generation& reference_generation() {
    static const auto generation = catalogue_gen::generate("catalogue/icons.tsv", reference_data());
    return generation;
}

std::vector<std::string> paths_of(const catalogue_gen::Generation& generation) {
    std::vector<std::string> paths;
    for (const auto& file : generation.files) paths.push_back(file.path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Gives an empty string when the path is not part of the set.
std::string text_of(const catalogue_gen::Generation& generation, const std::string& path) {
    for (const auto& file : generation.files) {
        if (file.path == path) return file.text;
    }
    return {};
}

// The project's data with one digit of one path changed, 3 to 4: still
// valid, and as long, so only the files that carry that path change.
std::string edited_data() {
    std::string data = reference_data();
    // Searching with the leading newline matches only a row that starts with these two fields, not
    // the same text in the middle of a row.
    const std::size_t row = data.find("\nsolid\tfax\t");
    // The first tab followed by `M` after that row start marks the path field; the digit is then
    // searched from there, so the earlier fields are never touched.
    const std::size_t path = data.find("\tM", row);
    const std::size_t digit = data.find('3', path);
    data[digit] = '4';
    return data;
}

// `status` is the exit code, or -1 when the program did not exit normally; `err` is everything it
// wrote to standard error.
struct Outcome {
    int status;
    std::string err;
};

class GeneratorRun : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        // `mkdtemp` rewrites the `XXXXXX` in place, which is why a mutable string is passed; each
        // test gets its own fresh directory, and `TearDown` removes it.
        std::string pattern = (fs::temp_directory_path() / "catalogue_gen_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs catalogue_gen in `dir` with the given arguments.
    Outcome run(const std::vector<std::string>& args) const {
        std::string command = "cd ";
        // Changing into `dir` first makes the relative `--input` and `--out-dir` values resolve
        // inside the temporary directory.
        command += quoted(dir.string()) + " && " + quoted(CATALOGUE_GEN_BINARY);
        for (const auto& arg : args) {
            command += ' ';
            command += quoted(arg);
        }
        // Standard error is captured in a file, then read and deleted before returning, so later
        // listings of `dir` never see it.
        const fs::path err = dir / "stderr.txt";
        command += " 2>";
        command += quoted(err.string());
        const int raw = std::system(command.c_str());
        // `std::system` returns a wait status; a run killed by a signal becomes -1, so it can
        // never match an expected 0, 1 or 2.
        Outcome result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read(err)};
        fs::remove(err);
        return result;
    }

    // The header and the first `rows` rows of the project's data.
    static std::string data_rows(std::size_t rows) {
        const std::string& data = reference_data();
        std::size_t end = 0;
        // The loop steps past `rows + 1` newlines, the first being the header's; for example,
        // `rows = 2` keeps the header and two rows, ending just after the third newline.
        for (std::size_t i = 0; i <= rows; ++i) end = data.find('\n', end) + 1;
        return data.substr(0, end);
    }
};

TEST_F(GeneratorRun, WritesAllPartsAndRepeatsThemByteForByte) {
    write(dir / "catalogue/icons.tsv", reference_data());
    // A stale file already sits in the second output directory; the listing check below shows that
    // the run replaced or removed it.
    write(dir / "second/finder/part_04.cpp", "stale\n");

    const Outcome first = run({"--input", "catalogue/icons.tsv", "--out-dir", "first"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    const Outcome second = run({"--input", "catalogue/icons.tsv", "--out-dir", "second"});
    EXPECT_EQ(second.status, 0);

    const auto generation = catalogue_gen::generate("catalogue/icons.tsv", reference_data());
    std::vector<std::string> expected_files;
    for (const auto& file : generation.files) expected_files.push_back(file.path);
    std::sort(expected_files.begin(), expected_files.end());
    // The parts of both sides, their two headers, the text pools, the type
    // stub, the lookup dispatch, and the pure module with its own stub.
    ASSERT_EQ(expected_files.size(), 2 * catalogue_gen::part_count_of(catalogue_gen::release::entries) + 7);
    EXPECT_EQ(files_below(dir / "first"), expected_files);  // no temporaries left
    EXPECT_EQ(files_below(dir / "second"), expected_files);
    for (const auto& file : generation.files) {
        SCOPED_TRACE(file.path);
        const std::string written = read(dir / "first" / file.path);
        EXPECT_TRUE(written == file.text) << "differs from the library's text";
        EXPECT_TRUE(written == read(dir / "second" / file.path)) << "two runs differ";
    }
}

TEST_F(GeneratorRun, BrokenRowIsReportedAndNothingIsWritten) {
    std::string text = data_rows(2);
    // Five characters are replaced, the length of "\t320\t", turning the first width of 320 into
    // one with a leading zero.
    text.replace(text.find("\t320\t"), 5, "\t0320\t");  // solid/0 is on line 2
    write(dir / "fixture.tsv", text);
    // An earlier output is planted to show that a failed run leaves the directory and its content
    // exactly as they were.
    write(dir / "out/finder/part_00.cpp", "kept\n");

    const Outcome result = run({"--input", "fixture.tsv", "--out-dir", "out"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "fixture.tsv:2: error: integer: width \"0320\", leading zero\n");
    EXPECT_EQ(files_below(dir / "out"), std::vector<std::string>{"finder/part_00.cpp"});
    EXPECT_EQ(read(dir / "out/finder/part_00.cpp"), "kept\n");
}

TEST_F(GeneratorRun, TruncatedDataFailsTheCatalogueCounts) {
    // The header plus three rows, so the entry count is 3 against the release's expected total.
    write(dir / "sub/fixture.tsv", data_rows(3));
    const Outcome result = run({"--input", "sub/fixture.tsv", "--out-dir", "out"});
    EXPECT_EQ(result.status, 1);
    // The part that ran short, at the row now at its end, then the totals.
    std::istringstream lines(result.err);
    std::string line;
    std::getline(lines, line);
    // `rfind` at position 0 is a prefix test; the line may carry more text after this part.
    EXPECT_EQ(line.rfind("sub/fixture.tsv:4: error: part bounds: part 0 ends at \"solid/2\" (line 4)", 0), 0u) << line;
    std::getline(lines, line);
    EXPECT_EQ(line, "sub/fixture.tsv: error: entry count: 3, expected " + std::to_string(catalogue_gen::release::entries));
    while (std::getline(lines, line)) EXPECT_EQ(line.rfind("sub/fixture.tsv: error: ", 0), 0u) << line;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(GeneratorRun, CommandLineMistakesAreDiagnosed) {
    write(dir / "fixture.tsv", data_rows(1));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string first_line;
    };
    // Usage mistakes exit with 2 and unreadable input with 1; an empty value counts the same as a
    // missing one.
    const std::vector<Case> cases = {
        {{}, 2, "catalogue_gen: error: missing --input"},
        {{"--input", "fixture.tsv"}, 2, "catalogue_gen: error: missing --out-dir"},
        {{"--input"}, 2, "catalogue_gen: error: --input needs a value"},
        {{"--input", "fixture.tsv", "--out-dir"}, 2, "catalogue_gen: error: --out-dir needs a value"},
        {{"--input", "", "--out-dir", "out"}, 2, "catalogue_gen: error: --input needs a value"},
        {{"--input", "a", "--input", "b"}, 2, "catalogue_gen: error: --input given twice"},
        {{"fixture.tsv"}, 2, "catalogue_gen: error: unknown argument \"fixture.tsv\""},
        {{"--input", "missing.tsv", "--out-dir", "out"}, 1, "missing.tsv: error: cannot read: No such file or directory"},
        {{"--input", ".", "--out-dir", "out"}, 1, ".: error: cannot read: is a directory"},
    };
    for (const Case& c : cases) {
        std::string joined;
        // Brackets make an empty argument visible in the trace.
        for (const auto& arg : c.args) joined += " [" + arg + "]";
        SCOPED_TRACE(joined);
        const Outcome result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        // Only the first line is compared; with no newline at all, `find` gives npos and the whole
        // text is used.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line);
    }
    // None of the cases may create the output directory, not even those that name it.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(GeneratorRun, ADirectoryThatIsNotASetOfOutputsIsLeftAlone) {
    write(dir / "catalogue/icons.tsv", reference_data());
    write(dir / "out/py_binding/part_00.cpp", "kept\n");
    // A plain file sits where the `finder` folder of outputs belongs.
    write(dir / "out/finder", "a file, not a directory\n");
    const Outcome result = run({"--input", "catalogue/icons.tsv", "--out-dir", "out"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "out: error: cannot replace: the directory holds out/finder, which is not one of the "
                          "generated files\n");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(files_below(dir / "out"), (std::vector<std::string>{"finder", "py_binding/part_00.cpp"}));
    EXPECT_EQ(read(dir / "out/py_binding/part_00.cpp"), "kept\n");
    EXPECT_EQ(read(dir / "out/finder"), "a file, not a directory\n");
    // The sibling `out.sets` must not be created when the directory is refused.
    EXPECT_FALSE(fs::exists(dir / "out.sets"));
}

TEST_F(GeneratorRun, AnOlderLayoutOfOutputsIsReplacedWhole) {
    // Outputs written in place by an older generator, with a temporary it
    // left: the directory becomes the link to a complete set.
    write(dir / "catalogue/icons.tsv", reference_data());
    write(dir / "out/py_binding/part_03.cpp", "stale\n");
    write(dir / "out/finder/part_05.cpp.tmp", "left by a killed run\n");
    const Outcome result = run({"--input", "catalogue/icons.tsv", "--out-dir", "out"});
    EXPECT_EQ(result.status, 0) << result.err;
    // After the run, `out` is a link to the new set rather than the old directory.
    EXPECT_TRUE(fs::is_symlink(dir / "out"));
    EXPECT_EQ(files_below(dir / "out"), paths_of(reference_generation()));
    EXPECT_EQ(read(dir / "out/py_binding/part_03.cpp"), text_of(reference_generation(), "py_binding/part_03.cpp"));
    // The set directory holds as many files as the current set, so no second set stays beside it.
    EXPECT_EQ(files_below(dir / "out.sets").size(), files_below(dir / "out").size()) << "only one set stays";
}

TEST_F(GeneratorRun, ADirectoryInTheWayOfAnOutputLeavesNoMix) {
    // A directory where the last output goes, in the set of an earlier
    // run: the next run puts a whole new set in place or none of it.
    write(dir / "catalogue/icons.tsv", reference_data());
    ASSERT_EQ(run({"--input", "catalogue/icons.tsv", "--out-dir", "out"}).status, 0);
    const auto before = reference_generation();
    const std::string last = before.files.back().path;
    // Since `out` is by now a link, this path lies inside the earlier run's set; a non-empty
    // directory replaces the file, so that file cannot simply be overwritten.
    fs::remove(dir / "out" / last);
    fs::create_directories(dir / "out" / last / "inner");
    write(dir / "catalogue/icons.tsv", edited_data());
    const auto after = catalogue_gen::generate("catalogue/icons.tsv", edited_data());
    // The edited data must still generate without diagnostics, or the run would fail for another
    // reason.
    ASSERT_TRUE(after.diagnostics.empty());

    const Outcome result = run({"--input", "catalogue/icons.tsv", "--out-dir", "out"});
    std::size_t new_files = 0;
    // Contents are checked before the status, so a mix of old and new files is reported even if
    // the run also failed.
    for (const auto& file : after.files) new_files += read(dir / "out" / file.path) == file.text ? 1 : 0;
    EXPECT_EQ(new_files, after.files.size()) << "a mix of the two sets";
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(files_below(dir / "out"), paths_of(after));  // no temporaries, no directory in the way
}

TEST_F(GeneratorRun, ARerunKeepsEveryUnchangedFileAndItsTime) {
    write(dir / "catalogue/icons.tsv", reference_data());
    ASSERT_EQ(run({"--input", "catalogue/icons.tsv", "--out-dir", "out"}).status, 0);
    // Each file maps to its inode and its modification time in nanoseconds; a file replaced by a
    // new one changes the inode, and one rewritten in place changes the time, so an equal pair
    // means the file was left untouched.
    const auto stamps = [&] {
        std::map<std::string, std::pair<ino_t, std::int64_t>> all;
        for (const std::string& path : files_below(dir / "out")) {
            struct stat st {};
            EXPECT_EQ(::stat((dir / "out" / path).c_str(), &st), 0);
            // Seconds are scaled to nanoseconds, then added: 2 s and 5 ns give 2000000005.
            all[path] = {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        }
        return all;
    };
    const auto first = stamps();

    // The same data again: every file stays as it is.
    ASSERT_EQ(run({"--input", "catalogue/icons.tsv", "--out-dir", "out"}).status, 0);
    EXPECT_EQ(stamps(), first);

    // One path edited: the files that show it are new, the others stay.
    write(dir / "catalogue/icons.tsv", edited_data());
    ASSERT_EQ(run({"--input", "catalogue/icons.tsv", "--out-dir", "out"}).status, 0);
    const auto after = catalogue_gen::generate("catalogue/icons.tsv", edited_data());
    const auto third = stamps();
    std::size_t changed = 0;
    for (const auto& file : after.files) {
        SCOPED_TRACE(file.path);
        const bool same = file.text == text_of(reference_generation(), file.path);
        // An unchanged stamp must go exactly with unchanged text, both ways.
        EXPECT_EQ(third.at(file.path) == first.at(file.path), same);
        changed += same ? 0 : 1;
    }
    // The edit must change some files but not all of them, or the check above would prove nothing
    // about keeping unchanged files.
    EXPECT_GT(changed, 0u);
    EXPECT_LT(changed, after.files.size());
}

}  // namespace
}  // namespace glyphora::catalogue_test
