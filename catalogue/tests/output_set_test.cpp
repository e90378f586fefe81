// The writer that puts a generated set in place, stopped at each of its
// steps through the fault seam: by a failure there, and by a kill there.
// Whatever the step, a reader of the output directory sees the whole old
// set or the whole new one, and the next run leaves nothing else behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_gen/output_set.hpp"

namespace glyphora::catalogue_test {
namespace {

namespace fs = std::filesystem;
using catalogue_gen::GeneratedFile;
using Set = std::map<std::string, std::string>;  // path below the output directory -> content

std::vector<GeneratedFile> files_of(const Set& set) {
    std::vector<GeneratedFile> files;
    for (const auto& [path, text] : set) files.push_back({path, text});
    return files;
}

// The old set and the new one: two files change, two stay, in three folders.
const Set old_set = {{"finder/part_00.cpp", "old finder 0\n"},
                     {"finder/part_01.cpp", "finder 1\n"},
                     {"py_binding/part_00.cpp", "old binding 0\n"},
                     {"python/stub.pyi", "stub\n"}};
const Set new_set = {{"finder/part_00.cpp", "new finder 0\n"},
                     {"finder/part_01.cpp", "finder 1\n"},
                     {"py_binding/part_00.cpp", "new binding 0\n"},
                     {"python/stub.pyi", "stub\n"}};

// Every regular file reached through `dir` (following the link at `dir`
// itself), with its content.
Set read_set(const fs::path& dir) {
    Set set;
    if (!fs::exists(dir)) return set;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        if (!item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        set[item.path().lexically_relative(dir).string()] = std::move(contents).str();
    }
    return set;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& item : fs::directory_iterator(dir)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The step the hook stops at (counted from 1), how, and how many it saw.
unsigned stop_at = 0;
bool kill_there = false;
unsigned steps_seen = 0;

int stop_hook(std::string_view) {
    if (++steps_seen != stop_at) return 0;
    if (kill_there) ::raise(SIGKILL);
    return EIO;
}

// How the output directory stands before the run.
enum class Start { nothing, previous_run, older_layout };

const char* name_of(Start start) {
    switch (start) {
        case Start::nothing: return "no outputs yet";
        case Start::previous_run: return "the link of a previous run";
        case Start::older_layout: return "a real directory of outputs";
    }
    return "";
}

class OutputSet : public ::testing::Test {
protected:
    fs::path root;
    fs::path out;
    fs::path sets;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "catalogue_output_set.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        out = root / "generated";
        sets = root / "generated.sets";
    }
    void TearDown() override {
        catalogue_gen::output_seam::hook = nullptr;
        fs::remove_all(root);
    }

    void prepare(Start start) {
        fs::remove_all(out);
        fs::remove_all(sets);
        if (start == Start::previous_run) {
            std::string error;
            ASSERT_TRUE(catalogue_gen::write_outputs(out, files_of(old_set), error)) << error;
        } else if (start == Start::older_layout) {
            for (const auto& [path, text] : old_set) {
                fs::create_directories((out / path).parent_path());
                std::ofstream(out / path, std::ios::binary) << text;
            }
        }
    }

    const Set& before(Start start) const {
        static const Set none;
        return start == Start::nothing ? none : old_set;
    }

    // A plain run of the new set: it must end with the new set and nothing
    // beside it, whatever an earlier run left.
    void expect_clean_rerun() {
        std::string error;
        ASSERT_TRUE(catalogue_gen::write_outputs(out, files_of(new_set), error)) << error;
        EXPECT_EQ(read_set(out), new_set);
        EXPECT_TRUE(fs::is_symlink(out));
        EXPECT_EQ(names_in(sets).size(), 1u) << "only the current set stays";
        EXPECT_EQ(names_in(root), (std::vector<std::string>{"generated", "generated.sets"}));
    }
};

TEST_F(OutputSet, AFailureAtAnyStepLeavesTheOldSetWhole) {
    for (const Start start : {Start::nothing, Start::previous_run, Start::older_layout}) {
        for (stop_at = 1;; ++stop_at) {
            SCOPED_TRACE(std::string(name_of(start)) + ", failing step " + std::to_string(stop_at));
            prepare(start);
            steps_seen = 0;
            kill_there = false;
            catalogue_gen::output_seam::hook = stop_hook;
            std::string error;
            const bool written = catalogue_gen::write_outputs(out, files_of(new_set), error);
            catalogue_gen::output_seam::hook = nullptr;
            if (steps_seen < stop_at) {
                ASSERT_TRUE(written) << error;  // past the last step: nothing failed
                break;
            }
            if (written) {
                // Only the removal of the old set may fail after the switch,
                // and that is left to the next run.
                EXPECT_EQ(read_set(out), new_set);
            } else {
                EXPECT_NE(error.find(": error: "), std::string::npos) << error;
                EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
                EXPECT_EQ(read_set(out), before(start));
                // Nothing of this run stays: no new folder, no link.
                const std::vector<std::string> left = names_in(sets);
                EXPECT_LE(left.size(), start == Start::previous_run ? 1u : 0u) << left.front();
            }
            expect_clean_rerun();
        }
        EXPECT_GT(stop_at, 5u) << "the seam saw too few steps";
    }
}

TEST_F(OutputSet, AKillAtAnyStepLeavesOneWholeSet) {
    for (const Start start : {Start::nothing, Start::previous_run, Start::older_layout}) {
        bool switched = false;
        for (stop_at = 1;; ++stop_at) {
            SCOPED_TRACE(std::string(name_of(start)) + ", killed at step " + std::to_string(stop_at));
            prepare(start);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                steps_seen = 0;
                kill_there = true;
                catalogue_gen::output_seam::hook = stop_hook;
                std::string error;
                const bool written = catalogue_gen::write_outputs(out, files_of(new_set), error);
                ::_exit(written ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (WIFEXITED(status)) {
                ASSERT_EQ(WEXITSTATUS(status), 0);  // past the last step
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            const Set seen = read_set(out);
            if (seen == new_set) {
                switched = true;
            } else {
                EXPECT_FALSE(switched) << "the old set came back after the switch";
                EXPECT_EQ(seen, before(start)) << "a mix of the two sets";
            }
            expect_clean_rerun();
        }
        // With an old set to remove, a step follows the switch.
        if (start != Start::nothing) {
            EXPECT_TRUE(switched);
        }
        EXPECT_GT(stop_at, 5u) << "the seam saw too few steps";
    }
}

TEST_F(OutputSet, UnchangedFilesKeepTheirFileAndTime) {
    for (const Start start : {Start::previous_run, Start::older_layout}) {
        SCOPED_TRACE(name_of(start));
        prepare(start);
        std::map<std::string, fs::file_time_type> times;
        std::map<std::string, ino_t> inodes;
        for (const auto& [path, text] : old_set) {
            struct stat st {};
            ASSERT_EQ(::stat((out / path).c_str(), &st), 0);
            inodes[path] = st.st_ino;
            times[path] = fs::last_write_time(out / path);
        }
        std::string error;
        ASSERT_TRUE(catalogue_gen::write_outputs(out, files_of(new_set), error)) << error;
        ASSERT_EQ(read_set(out), new_set);
        for (const auto& [path, text] : new_set) {
            SCOPED_TRACE(path);
            struct stat st {};
            ASSERT_EQ(::stat((out / path).c_str(), &st), 0);
            const bool unchanged = old_set.at(path) == text;
            EXPECT_EQ(st.st_ino == inodes[path], unchanged);
            if (unchanged) {
                EXPECT_EQ(fs::last_write_time(out / path), times[path]);
            }
        }
    }
}

TEST_F(OutputSet, ADirectoryThatHoldsOtherFilesIsRefusedAndKept) {
    // A real directory at the output's place that is not an older set of
    // outputs: a file of someone else's, a folder where a file goes, a file
    // where a folder goes.
    const std::vector<std::pair<std::string, bool>> intruders = {
        {"notes.txt", false}, {"finder/part_00.cpp/inner", true}, {"python", false}};
    for (const auto& [intruder, is_folder] : intruders) {
        SCOPED_TRACE(intruder);
        fs::remove_all(out);
        fs::remove_all(sets);
        fs::create_directories((out / intruder).parent_path());
        if (is_folder) {
            fs::create_directories(out / intruder);
        } else {
            std::ofstream(out / intruder) << "mine\n";
        }
        const Set as_it_was = read_set(out);
        std::string error;
        EXPECT_FALSE(catalogue_gen::write_outputs(out, files_of(new_set), error));
        EXPECT_EQ(error.rfind(out.string() + ": error: cannot replace: the directory holds ", 0), 0u) << error;
        EXPECT_EQ(read_set(out), as_it_was);
        EXPECT_TRUE(fs::exists(out / intruder));
        EXPECT_FALSE(fs::exists(sets));
    }
}

}  // namespace
}  // namespace glyphora::catalogue_test
