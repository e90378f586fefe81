/*
 * Reads the icon data file named by GLYPHORA_ICON_DATA, a tab-separated table with one header row,
 * into a map from "family/slug" to the record the lookup should give back. The map is built on the
 * first call to oracle() and reused after that. disagreement holds a lookup's answer against that
 * map and returns what is wrong in words, or an empty string when the two agree; printable escapes
 * texts for those messages. Bad data ends the process with status 2 instead of failing a test.
 */
#include "finder/tests/key_oracle.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "catalogue_gen/release.hpp"

namespace glyphora::finder_test {
namespace {

// Splits the line at every tab, so "a\t\tb" gives "a", "" and "b", and a trailing tab gives a last
// empty field. The last field is taken when find returns npos, because substr then reads to the
// end.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

[[noreturn]] void bad_data(const std::string& why) {
    std::fprintf(stderr, "key oracle: %s: %s\n", GLYPHORA_ICON_DATA, why.c_str());
    std::exit(2);
}

std::map<std::string, Expected, std::less<>> read_oracle() {
    std::ifstream data(GLYPHORA_ICON_DATA);
    if (!data) bad_data("cannot open");
    std::string line;
    std::getline(data, line);  // header
    std::map<std::string, Expected, std::less<>> keys;
    while (std::getline(data, line)) {
        if (line.empty()) continue;
        const auto f = split_tabs(line);  // family slug label width height last_modified path
        if (f.size() != 7) bad_data("a row without seven fields: " + line.substr(0, 40));
        Expected e;
        e.family = f[0];
        e.slug = f[1];
        e.label = f[2];
        e.width = static_cast<std::uint16_t>(std::stoul(f[3]));
        e.height = static_cast<std::uint16_t>(std::stoul(f[4]));
        e.last_modified = static_cast<std::uint32_t>(std::stoul(f[5]));
        // Builds the svg from the raw width and height text, not the parsed numbers, so the
        // expected svg keeps the file's own spelling of them.
        e.svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + f[3] + " " + f[4] +
                "\"><path fill=\"currentColor\" d=\"" + f[6] + "\"/></svg>";
        // The key is family, a slash and slug. A second row with the same key is refused as bad
        // data.
        if (!keys.emplace(f[0] + "/" + f[1], std::move(e)).second) bad_data("a key twice: " + f[0] + "/" + f[1]);
    }
    if (keys.size() != catalogue_gen::release::entries) {
        bad_data("not " + std::to_string(catalogue_gen::release::entries) + " keys but " + std::to_string(keys.size()));
    }
    return keys;
}

}  // namespace

// The function-local static is initialised once, so the file is read only on the first call.
const std::map<std::string, Expected, std::less<>>& oracle() {
    static const auto keys = read_oracle();
    return keys;
}

std::string printable(std::string_view key) {
    std::string out;
    for (unsigned char c : key) {
        // Control bytes, non-ASCII bytes, backslash and quote become \xNN; for example "solid/0\n"
        // prints as solid/0\x0a. The longest escape, "\xff", fills five of the eight bytes.
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

std::string disagreement(std::string_view key, const std::optional<icon::Icon>& found) {
    const auto& keys = oracle();
    // The std::less<> comparator lets find take the string_view without building a std::string
    // first.
    const auto expected = keys.find(key);
    if (expected == keys.end()) {
        return found ? "found the icon " + std::string(found->family) + "/" + std::string(found->slug) +
                           " for a text that is no key"
                     : std::string();
    }
    if (!found) return "found nothing for a key";
    const Expected& e = expected->second;
    std::ostringstream wrong;
    if (found->svg != e.svg) wrong << " svg";
    if (found->slug != e.slug) wrong << " slug";
    if (found->last_modified != e.last_modified) wrong << " last_modified";
    if (found->family != e.family) wrong << " family";
    if (found->width != e.width) wrong << " width";
    if (found->height != e.height) wrong << " height";
    if (found->label != e.label) wrong << " label";
    // Lists each field that differs; a wrong width and label give "the record differs in width
    // label".
    return wrong.str().empty() ? std::string() : "the record differs in" + wrong.str();
}

}  // namespace glyphora::finder_test
