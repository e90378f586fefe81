/*
 * Parses the two required options, reads the whole input file, runs generate over its text and
 * writes the generated files through write_outputs. Each stage ends the run on failure. A bad
 * command line prints the usage and returns 2, while unreadable input, any diagnostic or a failed
 * write returns 1. Only a completed write returns 0, and all messages go to the given stream.
 */
#include "catalogue_gen/command.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "catalogue_gen/generator.hpp"
#include "catalogue_gen/output_set.hpp"

namespace glyphora::catalogue_gen {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view usage = "usage: catalogue_gen --input PATH --out-dir DIR";

// Directories are refused before any open is tried, with their own message.
bool read_file(const std::string& path, std::string& text, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = path + ": error: cannot read: is a directory";
        return false;
    }
    // errno is cleared so that a stale value is not reported. An ifstream need not set errno,
    // hence the "cannot open" fallback.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int code = errno;
        error = path + ": error: cannot read: " + (code != 0 ? std::strerror(code) : "cannot open");
        return false;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    // Only a read failure during the copy fails here; an empty file succeeds with empty text.
    if (in.bad()) {
        error = path + ": error: cannot read: input error";
        return false;
    }
    text = std::move(contents).str();
    return true;
}

}  // namespace

int run(int argc, const char* const* argv, std::ostream& err) {
    std::string input;
    std::string out_dir;
    bool have_input = false;
    bool have_out_dir = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Help is handled as soon as it is reached. It prints the usage and returns 0 without
        // reading anything, unless an earlier argument already failed.
        if (arg == "--help" || arg == "-h") {
            err << usage << '\n';
            return 0;
        }
        std::string* target = nullptr;
        bool* seen = nullptr;
        if (arg == "--input") {
            target = &input;
            seen = &have_input;
        } else if (arg == "--out-dir") {
            target = &out_dir;
            seen = &have_out_dir;
        } else {
            err << "catalogue_gen: error: unknown argument " << quote(arg) << "\n" << usage << '\n';
            return 2;
        }
        if (*seen) {
            err << "catalogue_gen: error: " << arg << " given twice\n" << usage << '\n';
            return 2;
        }
        // An option followed by an empty argument counts as missing its value.
        if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
            err << "catalogue_gen: error: " << arg << " needs a value\n" << usage << '\n';
            return 2;
        }
        *target = argv[++i];
        *seen = true;
    }
    if (!have_input || !have_out_dir) {
        err << "catalogue_gen: error: missing " << (have_input ? "--out-dir" : "--input") << "\n"
            << usage << '\n';
        return 2;
    }

    std::string text;
    std::string error;
    if (!read_file(input, text, error)) {
        err << error << '\n';
        return 1;
    }
    // Nothing is written when generation reports any diagnostic, and every diagnostic is printed,
    // not just the first.
    const Generation generation = generate(input, text);
    if (!generation.diagnostics.empty()) {
        for (const Diagnostic& diagnostic : generation.diagnostics) {
            err << format_diagnostic(input, diagnostic) << '\n';
        }
        return 1;
    }
    if (!write_outputs(out_dir, generation.files, error)) {
        err << error << '\n';
        return 1;
    }
    return 0;
}

}  // namespace glyphora::catalogue_gen
