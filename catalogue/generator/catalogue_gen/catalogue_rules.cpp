#include "catalogue_gen/catalogue_rules.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue_gen/emit_text.hpp"
#include "catalogue_gen/release.hpp"

// The build lists the generated part files from the release's table of
// parts; the entry count must cut into as many.
static_assert(glyphora::catalogue_gen::part_count_of(glyphora::catalogue_gen::release::entries) ==
                  glyphora::catalogue_gen::release::parts.size(),
              "catalogue/release.json: the table of parts does not match the entry count");

namespace glyphora::catalogue_gen {

namespace {

using namespace release;

// Joins the quoted keys with ", " and gives "none" for an empty list, so a message never shows an
// empty gap.
std::string quoted_list(const std::vector<std::string>& keys) {
    std::string text;
    for (const auto& key : keys) {
        if (!text.empty()) text += ", ";
        text += quote(key);
    }
    return text.empty() ? "none" : text;
}

class Checker {
public:
    explicit Checker(std::span<const Entry> ordered) : ordered_(ordered) {}

    // Each check appends to diagnostics_, and the collected list is moved out as the result.
    Diagnostics run() {
        part_bounds();
        counts();
        families_per_slug();
        widths();
        times();
        svg_sizes();
        keys_per_length();
        return std::move(diagnostics_);
    }

private:
    std::span<const Entry> ordered_;
    Diagnostics diagnostics_;

    void report(std::string rule, std::string value) {
        diagnostics_.push_back(Diagnostic{0, std::move(rule), std::move(value)});
    }

    void counts() {
        if (ordered_.size() != release::entries) {
            report("entry count", num(ordered_.size()) + ", expected " + num(release::entries));
        }
        std::array<std::size_t, 3> per_family{};
        // The Family enumerators are 0, 1 and 2, so they index the three counters directly.
        for (const Entry& entry : ordered_) ++per_family[static_cast<std::size_t>(entry.family)];
        for (const Family family : all_families) {
            const auto f = static_cast<std::size_t>(family);
            if (per_family[f] != expected_per_family[f]) {
                report("family count", std::string(family_name(family)) + " " + num(per_family[f]) +
                                           ", expected " + num(expected_per_family[f]));
            }
        }
    }

    void families_per_slug() {
        std::map<std::string_view, unsigned> families;
        for (const Entry& entry : ordered_) {
            // Each slug gets a bitmask of its families: bit 0 is solid, bit 1 regular and bit 2
            // brands. A slug in solid and brands gets 5.
            families[entry.slug] |= 1u << static_cast<unsigned>(entry.family);
        }
        if (families.size() != expected_distinct_slugs) {
            report("distinct slugs",
                   num(families.size()) + ", expected " + num(expected_distinct_slugs));
        }
        // The masks run from 0 to 7, so eight counters cover every family set. A slug that is
        // present always has at least one bit set, so the loop below starts at 1.
        std::array<std::size_t, 8> per_set{};
        std::vector<std::string> digit_slugs;
        for (const auto& [slug, set] : families) {
            ++per_set[set];
            if (digits_only(slug)) {
                digit_slugs.emplace_back(slug);
            }
        }
        for (std::size_t set = 1; set < per_set.size(); ++set) {
            if (per_set[set] != expected_slugs_per_family_set[set]) {
                report("families per slug", std::string(family_set_names[set]) + ": " +
                                                num(per_set[set]) + " slugs, expected " +
                                                num(expected_slugs_per_family_set[set]));
            }
        }
        // Slugs of digits alone are "0" to "9", each once (a map keeps
        // them in byte order, which for single digits is numeric order).
        const std::vector<std::string> digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        if (digit_slugs != digits) {
            report("digit slugs", quoted_list(digit_slugs) + ", expected \"0\" to \"9\"");
        }
    }

    void widths() {
        std::map<std::uint16_t, std::array<std::size_t, 3>> counted;
        for (const Entry& entry : ordered_) ++counted[entry.width][static_cast<std::size_t>(entry.family)];
        for (const WidthRow& row : expected_widths) {
            const auto found = counted.find(row.width);
            // Only the widths listed in expected_widths are compared. A listed width that is
            // absent from the data compares as zero in every family.
            const std::array<std::size_t, 3> actual =
                found == counted.end() ? std::array<std::size_t, 3>{} : found->second;
            for (const Family family : all_families) {
                const auto f = static_cast<std::size_t>(family);
                if (actual[f] != row.per_family[f]) {
                    report("widths table", std::string(family_name(family)) + " " + num(row.width) +
                                               ": " + num(actual[f]) + " entries, expected " +
                                               num(row.per_family[f]));
                }
            }
        }
    }

    // Collects every key whose time equals the given extreme, in catalogue order, and reports once
    // if either the time or that key list differs from the release's.
    void extreme(std::string_view which, const Extreme& expected, std::uint32_t time) {
        std::vector<std::string> keys;
        for (const Entry& entry : ordered_) {
            if (entry.last_modified == time) keys.push_back(entry.key());
        }
        // The release keys are copied into a vector, so the found keys must match them in both
        // count and order.
        const std::vector<std::string> wanted(expected.keys.begin(), expected.keys.end());
        if (time != expected.time || keys != wanted) {
            report("time extremes", std::string(which) + " " + num(time) + " on " + quoted_list(keys) +
                                        ", expected " + num(expected.time) + " on " +
                                        quoted_list(wanted));
        }
    }

    void times() {
        // An empty catalogue has no extremes, and returning here keeps *distinct.begin() off an
        // empty set.
        if (ordered_.empty()) return;
        std::set<std::uint32_t> distinct;
        for (const Entry& entry : ordered_) distinct.insert(entry.last_modified);
        if (distinct.size() != expected_distinct_times) {
            report("distinct times",
                   num(distinct.size()) + ", expected " + num(expected_distinct_times));
        }
        // A std::set is ordered, so its first and last elements are the earliest and latest times.
        extreme("earliest", expected_earliest, *distinct.begin());
        extreme("latest", expected_latest, *distinct.rbegin());
    }

    void svg_sizes() {
        // Guards front() on an empty span.
        if (ordered_.empty()) return;
        std::size_t total = 0;
        std::size_t shortest = ordered_.front().svg.size();
        std::size_t longest = shortest;
        for (const Entry& entry : ordered_) {
            total += entry.svg.size();
            shortest = std::min(shortest, entry.svg.size());
            longest = std::max(longest, entry.svg.size());
        }
        if (total != expected_svg_bytes) {
            report("svg total", num(total) + " bytes, expected " + num(expected_svg_bytes));
        }
        std::vector<std::string> shortest_keys;
        std::vector<std::string> longest_keys;
        // For the longest size, only the size and the fact that every entry of that size is brands
        // are checked; longest_keys only feeds the message.
        bool longest_all_brands = true;
        for (const Entry& entry : ordered_) {
            if (entry.svg.size() == shortest) shortest_keys.push_back(entry.key());
            if (entry.svg.size() == longest) {
                longest_keys.push_back(entry.key());
                longest_all_brands = longest_all_brands && entry.family == Family::brands;
            }
        }
        // The shortest svg must belong to exactly one entry, the release's key, at the expected
        // size.
        if (shortest != expected_shortest_svg || shortest_keys.size() != 1 ||
            shortest_keys.front() != expected_shortest_key) {
            report("svg sizes", "shortest " + num(shortest) + " bytes on " + quoted_list(shortest_keys) +
                                    ", expected " + num(expected_shortest_svg) + " on " +
                                    quote(expected_shortest_key));
        }
        if (longest != expected_longest_svg || !longest_all_brands) {
            report("svg sizes", "longest " + num(longest) + " bytes on " + quoted_list(longest_keys) +
                                    ", expected " + num(expected_longest_svg) + " on a brands icon");
        }
    }

    // A key with the line of its row: "solid/0" (line 2).
    static std::string key_at(const Entry& entry) {
        return quote(entry.key()) + " (line " + num(entry.line) + ")";
    }

    // A linear scan that builds and compares each key. It runs at most once per check, since
    // part_bounds stops at its first failure.
    std::optional<std::size_t> position_of(std::string_view key) const {
        for (std::size_t position = 0; position < ordered_.size(); ++position) {
            if (ordered_[position].key() == key) return position;
        }
        return std::nullopt;
    }

    // Every part begins and ends with the keys of the release's table. The
    // first part where that fails shows where the rows went wrong, as the
    // totals cannot: it is reported alone, at the row that now stands at
    // the broken bound, with the rows on either side of that cut. (Every
    // later part is shifted too, and would only say the same again.)
    void part_bounds() {
        if (ordered_.empty()) return;
        for (std::size_t part = 0; part < release::parts.size(); ++part) {
            const auto& expected = release::parts[part];
            const std::size_t begin = part * part_size;
            // With fewer rows than the table needs, the first absent part is reported at the last
            // row's line and the check stops.
            if (begin >= ordered_.size()) {
                const Entry& last = ordered_.back();
                diagnostics_.push_back(Diagnostic{
                    last.line, "part bounds",
                    "part " + num(part) + " is missing: the data ends at " + key_at(last) + ", expected part " +
                        num(part) + " from " + quote(expected.first) + " to " + quote(expected.last)});
                return;
            }
            const auto entries = part_entries(ordered_, part);
            // A part holds when both its first and last key match the table. If the first key
            // holds, the end moved; otherwise the start did.
            const bool first_holds = entries.front().key() == expected.first;
            if (first_holds && entries.back().key() == expected.last) continue;
            // The cut that moved lies before position `cut`.
            const std::size_t cut = first_holds ? begin + entries.size() : begin;
            const Entry& actual = first_holds ? entries.back() : entries.front();
            const std::string_view wanted = first_holds ? expected.last : expected.first;
            // The expected end position assumes a full part, so part 1 expects its last key at
            // 399.
            const std::size_t wanted_position = first_holds ? begin + part_size - 1 : begin;
            // Where the release's key stands now; for a part's end, how many
            // rows from its first key up to it there are too few or too many.
            std::string where = quote(wanted) + ", which is not in the data";
            if (const auto position = position_of(wanted)) {
                where = key_at(ordered_[*position]) + ", which stands at position " + num(*position) + ", expected " +
                        num(wanted_position);
                // If the wanted last key of part 1 now stands at 396, that is 3 rows fewer than
                // the release has from the part's first key to it.
                if (first_holds && *position != wanted_position) {
                    const bool fewer = *position < wanted_position;
                    const std::size_t by = fewer ? wanted_position - *position : *position - wanted_position;
                    where += " (" + num(by) + (by == 1 ? " row " : " rows ") + (fewer ? "fewer" : "more") +
                             " than the release's from " + quote(expected.first) + " to it)";
                }
            }
            std::string around;
            // Adds the rows on either side of the cut when they exist: cut 0 has no row before it,
            // and a cut equal to the size has no row after it.
            if (cut > 0) around += key_at(ordered_[cut - 1]);
            if (cut < ordered_.size()) around += (around.empty() ? "" : ", ") + key_at(ordered_[cut]);
            diagnostics_.push_back(Diagnostic{
                actual.line, "part bounds",
                "part " + num(part) + (first_holds ? " ends at " : " begins at ") + key_at(actual) +
                    ", expected " + where + "; around the cut: " + around});
            return;
        }
    }

    // A lookup part compares a key against the part's keys of the same
    // length only; this keeps that run short.
    void keys_per_length() {
        // Counts key byte lengths within each part, including a short last part. Each length above
        // max_keys_of_one_length is reported on its own.
        for (std::size_t part = 0; part * part_size < ordered_.size(); ++part) {
            std::map<std::size_t, std::size_t> per_length;
            for (const Entry& entry : part_entries(ordered_, part)) ++per_length[entry.key().size()];
            for (const auto& [length, count] : per_length) {
                if (count > max_keys_of_one_length) {
                    report("keys per length", "part " + num(part) + " has " + num(count) + " keys of " +
                                                  num(length) + " bytes, expected at most " +
                                                  num(max_keys_of_one_length));
                }
            }
        }
    }
};

}  // namespace

// A fresh Checker per call, so diagnostics never carry over between calls.
Diagnostics check_catalogue(std::span<const Entry> ordered) { return Checker(ordered).run(); }

}  // namespace glyphora::catalogue_gen
