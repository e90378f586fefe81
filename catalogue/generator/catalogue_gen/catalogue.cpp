/*
 * Derives the names each catalogue entry carries (family name, lookup key, constant name, label
 * and svg markup), defines catalogue order and cuts the ordered catalogue into parts of part_size
 * entries. catalogue_less ranks entries by slug through compare_slugs, which puts digit-only slugs
 * first by numeric value and the rest by unsigned byte order, then by the Family enumerator's
 * value. sort_into_catalogue_order applies that order with a stable sort. part_entries expects a
 * span already in that order.
 */
#include "catalogue_gen/catalogue.hpp"

#include <algorithm>

namespace glyphora::catalogue_gen {

std::string_view family_name(Family family) noexcept {
    switch (family) {
    case Family::solid:
        return "solid";
    case Family::regular:
        return "regular";
    case Family::brands:
        return "brands";
    }
    // Only a value outside the three enumerators gets here, and it yields an empty name.
    return {};
}

// Linear search over all_families that compares the exact, case-sensitive name, so "Solid" or "
// solid" give nullopt.
std::optional<Family> parse_family(std::string_view text) noexcept {
    for (const Family family : all_families) {
        if (text == family_name(family)) return family;
    }
    return std::nullopt;
}

std::string lookup_key(Family family, std::string_view slug) {
    std::string key(family_name(family));
    key += '/';
    key += slug;
    return key;
}

std::string constant_name(Family family, std::string_view slug) {
    std::string name;
    // The family names are all lowercase letters, so shifting each one by 'A' - 'a' upper-cases it
    // without a locale.
    for (const char c : family_name(family)) name += static_cast<char>(c - 'a' + 'A');
    name += '_';
    // Dashes become underscores and lowercase ASCII letters are raised, while digits and any other
    // byte pass unchanged: brands with "500px" gives "BRANDS_500PX".
    for (const char c : slug) {
        if (c == '-') {
            name += '_';
        } else if (c >= 'a' && c <= 'z') {
            name += static_cast<char>(c - 'a' + 'A');
        } else {
            name += c;
        }
    }
    return name;
}

std::string Entry::key() const { return lookup_key(family, slug); }

std::string Entry::constant_name() const { return catalogue_gen::constant_name(family, slug); }

std::string label_for_slug(std::string_view slug) {
    std::string label;
    bool piece_start = true;
    for (const char c : slug) {
        if (c == '-') {
            label += ' ';
            piece_start = true;
            continue;
        }
        // Only the first character of a piece is raised, and only if it is
        // a letter: "w3c" gives "W3c", "500px" stays "500px".
        if (piece_start && c >= 'a' && c <= 'z') {
            label += static_cast<char>(c - 'a' + 'A');
        } else {
            label += c;
        }
        piece_start = false;
    }
    return label;
}

// Width and height go in as decimal text and path is inserted as is: 24 and 24 give viewBox="0 0
// 24 24".
std::string svg_envelope(std::uint16_t width, std::uint16_t height, std::string_view path) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
    svg += std::to_string(width);
    svg += ' ';
    svg += std::to_string(height);
    svg += "\"><path fill=\"currentColor\" d=\"";
    svg += path;
    svg += "\"/></svg>";
    return svg;
}

// An empty text is not digits-only, so an empty slug sorts with the slugs that are not digits.
bool digits_only(std::string_view text) noexcept {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// Numeric order of two digit strings of any length: leading zeros do not
// count, a shorter remainder is smaller, equal lengths compare by digits.
int compare_numeric(std::string_view a, std::string_view b) noexcept {
    // Stripping leading zeros makes "007" and "7" equal here, and compare_slugs then falls back to
    // bytes, which puts "007" first because '0' is below '7'.
    const auto strip = [](std::string_view s) {
        const auto first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : s.substr(first);
    };
    a = strip(a);
    b = strip(b);
    // After stripping, a longer digit run is a larger number, so "10" ranks after "9" even though
    // it is smaller by bytes.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Plain unsigned byte order, a prefix before its extensions.
int compare_bytes(std::string_view a, std::string_view b) noexcept {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // All the common bytes are equal, so the shorter text is a prefix and sorts first: "arrow"
    // comes before "arrow-up".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int compare_slugs(std::string_view a, std::string_view b) noexcept {
    const bool a_digits = digits_only(a);
    const bool b_digits = digits_only(b);
    // A digit-only slug ranks before any other slug.
    if (a_digits != b_digits) return a_digits ? -1 : 1;
    if (a_digits) {
        const int numeric = compare_numeric(a, b);
        if (numeric != 0) return numeric;
    }
    return compare_bytes(a, b);
}

}  // namespace

bool catalogue_less(const Entry& a, const Entry& b) noexcept {
    const int by_slug = compare_slugs(a.slug, b.slug);
    if (by_slug != 0) return by_slug < 0;
    // For the same slug the Family enumerator value decides: solid, then regular, then brands.
    return a.family < b.family;
}

void sort_into_catalogue_order(std::vector<Entry>& entries) {
    // The stable sort keeps entries that compare equal (same slug and same family) in input order.
    std::stable_sort(entries.begin(), entries.end(), catalogue_less);
}

std::span<const Entry> part_entries(std::span<const Entry> ordered, std::size_t part) noexcept {
    // Part 2 starts at position 400. A part past the end gives an empty span, and the last part
    // holds the remainder: 450 entries give part 2 the 50 entries at positions 400 to 449.
    const std::size_t first = part * part_size;
    if (first >= ordered.size()) return {};
    return ordered.subspan(first, std::min(part_size, ordered.size() - first));
}

}  // namespace glyphora::catalogue_gen
