#include "catalogue_gen/output_set.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace glyphora::catalogue_gen {

#ifdef CATALOGUE_GEN_FAULT_SEAM
namespace output_seam {
Hook hook = nullptr;
int before_step(std::string_view step) { return hook != nullptr ? hook(step) : 0; }
}  // namespace output_seam
#endif

namespace {

namespace fs = std::filesystem;

// Each step that changes the file system runs through here: 0 when it
// worked, else the errno it failed with (the seam's, in a test build).
template <class Step>
int attempt(std::string_view name, Step step) {
    if (const int injected = output_seam::before_step(name)) return injected;
    errno = 0;
    if (step()) return 0;
    return errno != 0 ? errno : EIO;
}

std::string failure(const fs::path& path, std::string_view what, int code) {
    return path.string() + ": error: " + std::string(what) + ": " + std::strerror(code);
}

bool same_content(const fs::path& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    return !in.bad() && std::move(contents).str() == text;
}

bool write_new_file(const fs::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            errno = code;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

// A copy that keeps the modification time of `from`: the stand-in for a hard
// link where the file system has none.
bool copy_with_time(const fs::path& from, const fs::path& to, const std::string& text) {
    struct stat old {};
    if (::stat(from.c_str(), &old) != 0) return false;
    if (!write_new_file(to, text)) return false;
    const std::array<timespec, 2> times = {old.st_atim, old.st_mtim};
    return ::utimensat(AT_FDCWD, to.c_str(), times.data(), 0) == 0;
}

bool regular_file_at(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// After a failure: what this run made goes again, and DIR.sets/ too if it
// holds nothing else.
void undo(const fs::path& sets, const fs::path& fresh, const fs::path& link) {
    remove_quietly(link);
    remove_quietly(fresh);
    ::rmdir(sets.c_str());
}

enum class OldKind { none, link, directory };

struct OldSet {
    OldKind kind = OldKind::none;
    std::string folder_in_sets;  // the name in DIR.sets/ the link points to, if it points there
};

// What stands at DIR now. A real directory qualifies as an old set only if
// it holds nothing but files of the set (or their temporaries, which an
// older generator wrote beside them) and the folders above them.
bool inspect_old(const fs::path& out, const fs::path& sets, const std::vector<GeneratedFile>& files,
                 OldSet& old, std::string& error) {
    struct stat st {};
    if (::lstat(out.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = failure(out, "cannot read", errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        old.kind = OldKind::link;
        std::error_code ec;
        fs::path target = fs::read_symlink(out, ec);
        if (!ec) {
            if (target.is_relative()) target = out.parent_path() / target;
            if (fs::equivalent(target.parent_path(), sets, ec) && !ec) {
                old.folder_in_sets = target.filename().string();
            }
        }
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = out.string() + ": error: cannot replace: neither a directory nor a link to a set of outputs";
        return false;
    }
    std::set<std::string> ours;
    std::set<std::string> folders;
    for (const GeneratedFile& file : files) {
        ours.insert(file.path);
        ours.insert(file.path + ".tmp");
        for (fs::path up = fs::path(file.path).parent_path(); !up.empty(); up = up.parent_path()) {
            folders.insert(up.string());
        }
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(out).string();
        const fs::file_status status = it->symlink_status();
        const bool known = fs::is_directory(status)      ? folders.count(relative) != 0
                           : fs::is_regular_file(status) ? ours.count(relative) != 0
                                                         : false;
        if (!known) {
            error = out.string() + ": error: cannot replace: the directory holds " +
                    (out / relative).string() + ", which is not one of the generated files";
            return false;
        }
    }
    if (ec) {
        error = failure(out, "cannot read", ec.value());
        return false;
    }
    old.kind = OldKind::directory;
    return true;
}

// One rename that puts the link at DIR, swapping it for a real directory
// there where the system can; the directory then stands at `link`.
int switch_to(const fs::path& link, const fs::path& out, OldKind old, const fs::path& aside) {
    if (old != OldKind::directory) {
        return attempt("switch", [&] { return ::rename(link.c_str(), out.c_str()) == 0; });
    }
    const int swapped = attempt("switch", [&] {
        return ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) == 0;
    });
    if (swapped != EINVAL && swapped != ENOSYS && swapped != ENOTSUP) return swapped;
    // No exchange here: move the directory aside first. Until the second
    // rename there is no DIR at all, never a mix; the next run cleans up.
    if (const int code = attempt("move aside", [&] { return ::rename(out.c_str(), aside.c_str()) == 0; })) {
        return code;
    }
    const int code = attempt("switch", [&] { return ::rename(link.c_str(), out.c_str()) == 0; });
    if (code != 0) ::rename(aside.c_str(), out.c_str());
    return code;
}

}  // namespace

bool write_outputs(const fs::path& out_dir, const std::vector<GeneratedFile>& files, std::string& error) {
    fs::path out = out_dir;
    if (!out.has_filename()) out = out.parent_path();  // "out/" names "out"
    const fs::path base = out.has_parent_path() ? out.parent_path() : fs::path(".");
    const std::string sets_name = out.filename().string() + ".sets";
    const fs::path sets = base / sets_name;

    OldSet old;
    if (!inspect_old(out, sets, files, old, error)) return false;
    std::error_code ec;
    if (!fs::is_directory(sets, ec)) {
        if (const int code = attempt("create sets", [&] {
                fs::create_directories(sets, ec);
                if (ec) errno = ec.value();
                return !ec;
            })) {
            error = failure(sets, "cannot create directory", code);
            return false;
        }
    }

    // What a killed run left behind: everything in DIR.sets/ but the
    // folder DIR points to.
    for (auto it = fs::directory_iterator(sets, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path leftover = it->path();
        if (leftover.filename() == old.folder_in_sets) continue;
        if (const int code = attempt("remove leftover", [&] {
                std::error_code removed;
                fs::remove_all(leftover, removed);
                if (removed) errno = removed.value();
                return !removed;
            })) {
            error = failure(leftover, "cannot remove", code);
            return false;
        }
    }
    if (ec) {
        error = failure(sets, "cannot read", ec.value());
        return false;
    }

    std::string pattern = (sets / "set-XXXXXX").string();
    if (const int code = attempt("create set", [&] { return ::mkdtemp(pattern.data()) != nullptr; })) {
        error = failure(sets, "cannot create directory", code);
        ::rmdir(sets.c_str());
        return false;
    }
    const fs::path fresh = pattern;
    // mkdtemp makes the folder private; the set is read like any file the
    // build writes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(fresh.c_str(), 0777 & ~mask);
    const fs::path link = sets / (fresh.filename().string() + ".link");
    const fs::path aside = sets / (fresh.filename().string() + ".old");

    for (const GeneratedFile& file : files) {
        const fs::path target = fresh / file.path;
        const fs::path folder = target.parent_path();
        if (!fs::is_directory(folder, ec)) {
            if (const int code = attempt("create directory", [&] {
                    fs::create_directories(folder, ec);
                    if (ec) errno = ec.value();
                    return !ec;
                })) {
                error = failure(out / file.path, "cannot create directory", code);
                undo(sets, fresh, link);
                return false;
            }
        }
        const fs::path previous = out / file.path;
        int code = 0;
        if (old.kind != OldKind::none && regular_file_at(previous) && same_content(previous, file.text)) {
            code = attempt(file.path, [&] { return ::link(previous.c_str(), target.c_str()) == 0; });
            if (code == EXDEV || code == EPERM || code == EMLINK || code == ENOTSUP) {
                code = attempt(file.path, [&] { return copy_with_time(previous, target, file.text); });
            }
        } else {
            code = attempt(file.path, [&] { return write_new_file(target, file.text); });
        }
        if (code != 0) {
            error = failure(out / file.path, "cannot write", code);
            undo(sets, fresh, link);
            return false;
        }
    }

    const fs::path link_text = fs::path(sets_name) / fresh.filename();
    if (const int code = attempt("link", [&] { return ::symlink(link_text.c_str(), link.c_str()) == 0; })) {
        error = failure(link, "cannot create link", code);
        undo(sets, fresh, link);
        return false;
    }
    if (const int code = switch_to(link, out, old.kind, aside)) {
        error = failure(out, "cannot replace", code);
        undo(sets, fresh, link);
        return false;
    }

    // The new set stands. The old one goes; should that fail, the next run
    // removes it.
    if (old.kind == OldKind::directory) {
        attempt("remove old set", [&] {
            remove_quietly(link);
            remove_quietly(aside);
            return true;
        });
    } else if (!old.folder_in_sets.empty()) {
        attempt("remove old set", [&] {
            remove_quietly(sets / old.folder_in_sets);
            return true;
        });
    }
    return true;
}

}  // namespace glyphora::catalogue_gen
