#include "catalogue_gen/generator.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "catalogue_gen/catalogue_rules.hpp"
#include "catalogue_gen/emit.hpp"
#include "catalogue_gen/emit_dispatch.hpp"
#include "catalogue_gen/emit_pure.hpp"
#include "catalogue_gen/emit_stub.hpp"
#include "catalogue_gen/pack.hpp"
#include "catalogue_gen/reader.hpp"

namespace glyphora::catalogue_gen {

LoadedCatalogue load_catalogue(std::string_view text) {
    ReadResult rows = read_rows(text);
    LoadedCatalogue loaded{std::move(rows.diagnostics), std::move(rows.entries)};
    sort_into_catalogue_order(loaded.ordered);
    if (loaded.diagnostics.empty()) loaded.diagnostics = check_catalogue(loaded.ordered);
    return loaded;
}

Generation generate(std::string_view input_name, std::string_view text) {
    LoadedCatalogue loaded = load_catalogue(text);
    Generation generation{std::move(loaded.diagnostics), std::move(loaded.ordered), {}};
    if (!generation.diagnostics.empty()) return generation;
    const PackedCatalogue packed = pack_catalogue(generation.ordered);
    const std::size_t parts = part_count_of(generation.ordered.size());
    for (std::size_t part = 0; part < parts; ++part) {
        generation.files.push_back({"py_binding/" + part_file_name(part),
                                    emit_binding_part(input_name, generation.ordered, packed, part)});
    }
    for (std::size_t part = 0; part < parts; ++part) {
        generation.files.push_back({"finder/" + part_file_name(part),
                                    emit_finder_part(input_name, generation.ordered, packed, part)});
    }
    generation.files.push_back({std::string(binding_header_path), emit_binding_header(input_name, generation.ordered)});
    generation.files.push_back({std::string(finder_header_path), emit_finder_header(input_name, generation.ordered)});
    generation.files.push_back({std::string(text_pool_file_path), emit_text_pool(input_name, generation.ordered, packed)});
    std::string stub = emit_stub(input_name, generation.ordered);
    generation.files.push_back({std::string(stub_file_path), stub});
    generation.files.push_back(
        {std::string(pure_module_file_path), emit_pure_module(input_name, generation.ordered)});
    // The pure module's folder is what its wheel holds: the stub stands beside it too.
    generation.files.push_back({std::string(pure_stub_file_path), std::move(stub)});
    generation.files.push_back(
        {std::string(dispatch_file_path), emit_dispatch(input_name, generation.ordered)});
    return generation;
}

namespace {

namespace fs = std::filesystem;

fs::path temporary_for(const fs::path& target) {
    fs::path temporary = target;
    temporary += ".tmp";
    return temporary;
}

void remove_quietly(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

}  // namespace

bool write_outputs(const fs::path& out_dir, const std::vector<GeneratedFile>& files, std::string& error) {
    std::vector<fs::path> temporaries;
    for (const GeneratedFile& file : files) {
        const fs::path target = out_dir / file.path;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            error = target.parent_path().string() + ": error: cannot create directory: " + ec.message();
            remove_quietly(temporaries);
            return false;
        }
        const fs::path temporary = temporary_for(target);
        temporaries.push_back(temporary);
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) out.write(file.text.data(), static_cast<std::streamsize>(file.text.size()));
        if (out) out.close();
        if (!out) {
            const int code = errno;
            error = temporary.string() + ": error: cannot write: " +
                    (code != 0 ? std::strerror(code) : "output error");
            remove_quietly(temporaries);
            return false;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path target = out_dir / files[i].path;
        std::error_code ec;
        fs::rename(temporaries[i], target, ec);
        if (ec) {
            error = target.string() + ": error: cannot replace: " + ec.message();
            remove_quietly(std::vector<fs::path>(temporaries.begin() + static_cast<std::ptrdiff_t>(i),
                                                 temporaries.end()));
            return false;
        }
    }
    return true;
}

namespace {

constexpr std::string_view usage = "usage: catalogue_gen --input PATH --out-dir DIR";

bool read_file(const std::string& path, std::string& text, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = path + ": error: cannot read: is a directory";
        return false;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int code = errno;
        error = path + ": error: cannot read: " + (code != 0 ? std::strerror(code) : "cannot open");
        return false;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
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
