/*
 * Reads the tab-separated catalogue text into entries and diagnostics. read_rows splits the text
 * into lines: the first is compared with the header, and each later one goes through
 * RowReader::row. That method reports every broken rule on the row and yields an entry only when
 * the row added no diagnostic. Alongside, read_rows notes the slugs of raw rows that begin with
 * "solid". This lets check_row_groups tell a regular row with no solid partner apart from one
 * whose solid row was rejected for its own reasons. check_row_groups then applies the rules that
 * span several rows and drops the entries that break them. Finally all diagnostics are
 * stable-sorted by line.
 */
#include "catalogue_gen/reader.hpp"

#include "catalogue_gen/emit_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "catalogue_gen/path_grammar.hpp"
#include "catalogue_gen/release.hpp"

namespace glyphora::catalogue_gen {

namespace {

// The columns of a data row, in order; fields are looked up by these indices.
constexpr std::size_t column_count = 7;
enum Column : std::size_t { family_col, slug_col, label_col, width_col, height_col, time_col, path_col };

using namespace release;

// column is the 1-based byte position in the whole line, not the field number.
std::string at_column(std::string_view token, std::size_t column) {
    return quote(token, 24) + " at column " + std::to_string(column);
}

// For example "arrow-up" passes, while "-a", "a--b", "a-", "Arrow" and the empty slug fail.
// Starting in the after-hyphen state is what rejects a leading hyphen and an empty slug, and the
// final test rejects a trailing hyphen.
bool slug_grammar_ok(std::string_view slug) noexcept {
    // One or more groups of [a-z0-9] joined by single hyphens.
    bool after_hyphen = true;
    for (const char c : slug) {
        if (c == '-') {
            if (after_hyphen) return false;
            after_hyphen = true;
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            after_hyphen = false;
        } else {
            return false;
        }
    }
    return !after_hyphen;
}

// A decimal integer: digits only, no sign, no leading zero, at most `max`.
struct ParsedInteger {
    std::optional<std::uint64_t> value;
    std::string_view why;
};

// The checks run in order: empty, then non-digit bytes such as "-1" or " 3", then a leading zero
// such as "07" ("0" alone passes).
ParsedInteger parse_integer(std::string_view text, std::uint64_t max) {
    if (text.empty()) return {std::nullopt, "empty"};
    if (!digits_only(text)) return {std::nullopt, "not a plain decimal number"};
    if (text.size() > 1 && text.front() == '0') return {std::nullopt, "leading zero"};
    std::uint64_t value = 0;
    for (const char c : text) {
        // value is tested against max after every digit, so it never exceeds max before it is
        // multiplied, and with max at most 0xffffffff nothing overflows 64 bits. For example,
        // "70000" with max 0xffff fails at its fifth digit.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > max) return {std::nullopt, "too large"};
    }
    return {value, {}};
}

// One reader serves every row of a file. Its diagnostics accumulate across rows, and line_ holds
// the row currently being read, which the private helpers report under.
class RowReader {
public:
    Diagnostics diagnostics;

    void header(std::string_view line) {
        if (line != header_line) {
            report(1, "header", quote(line) + ", expected the columns " +
                                    "family slug label width height last_modified path");
        }
    }

    // Checks one data row; returns the entry when every rule holds.
    std::optional<Entry> row(std::size_t line_number, std::string_view line) {
        // line_ is set first because check_characters and integer report under it.
        line_ = line_number;
        if (line.empty()) {
            report(line_, "empty line", "\"\"");
            return std::nullopt;
        }
        // Each check reports rather than returns, so a single row can collect several diagnostics.
        // The row passes only if the count is unchanged at the end.
        const std::size_t before = diagnostics.size();
        check_characters(line);

        std::array<std::string_view, column_count> fields{};
        std::array<std::size_t, column_count> columns{};  // 1-based column of each field
        std::array<bool, column_count> clean{};
        std::size_t count = 0;
        std::size_t start = 0;
        // Counting continues past seven fields so the diagnostic can give the real number, but
        // only the first seven are kept. For example, "a\tb" counts 2.
        while (true) {
            const std::size_t tab = line.find('\t', start);
            const std::string_view field =
                line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
            if (count < column_count) {
                fields[count] = field;
                columns[count] = start + 1;
                // A field with a byte outside printable ASCII was already reported by
                // check_characters, so the checks below skip it to avoid a second diagnostic for
                // the same byte.
                clean[count] = std::all_of(field.begin(), field.end(), [](char c) {
                    const auto byte = static_cast<unsigned char>(c);
                    return byte >= 0x20 && byte < 0x7f;
                });
            }
            ++count;
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        // With the wrong number of fields, the positions no longer match their meanings, so no
        // field is checked.
        if (count != column_count) {
            report(line_, "column count",
                   num(count) + " fields, expected " + num(column_count) +
                       " separated by tabs");
            return std::nullopt;
        }

        Entry entry;
        entry.line = line_;
        // These two flags gate the key-length check, which needs both family and slug values.
        bool family_ok = false;
        bool slug_ok = false;

        if (clean[family_col]) {
            if (const auto family = parse_family(fields[family_col])) {
                entry.family = *family;
                family_ok = true;
            } else {
                report(line_, "family",
                       quote(fields[family_col]) + ", expected \"solid\", \"regular\" or \"brands\"");
            }
        }

        if (clean[slug_col]) {
            const std::string_view slug = fields[slug_col];
            const bool grammar = slug_grammar_ok(slug);
            if (!grammar) {
                report(line_, "slug grammar",
                       quote(slug) + ", expected groups of a-z and 0-9 joined by single hyphens");
            }
            // An empty slug breaks the grammar already.
            const bool length = slug.size() <= max_slug_bytes;
            if (!length) {
                report(line_, "slug length",
                       num(slug.size()) + " bytes, expected 1 to " +
                           num(max_slug_bytes) + ": " + quote(slug));
            }
            // The only slugs made of digits alone are "0" to "9".
            const bool digit = !(grammar && digits_only(slug) && slug.size() != 1);
            if (!digit) report(line_, "digit slug", quote(slug) + ", expected a single digit");
            slug_ok = grammar && length && digit;
            if (slug_ok) entry.slug = std::string(slug);
        }

        // The label is compared only when the slug has the right grammar; slug length and the
        // digit rule do not matter here. It is stored only when it matches exactly.
        if (clean[label_col] && clean[slug_col] && slug_grammar_ok(fields[slug_col])) {
            const std::string expected = label_for_slug(fields[slug_col]);
            if (fields[label_col] != expected) {
                report(line_, "label", quote(fields[label_col]) + ", expected " + quote(expected));
            } else {
                entry.label = expected;
            }
        }

        if (clean[width_col]) {
            if (const auto width = integer(fields[width_col], "width", 0xffff)) {
                entry.width = static_cast<std::uint16_t>(*width);
                if (*width < min_width || *width > max_width || *width % width_step != 0) {
                    report(line_, "width",
                           num(*width) + ", expected a multiple of " + num(width_step) + " from " +
                               num(min_width) + " to " + num(max_width));
                }
            }
        }

        if (clean[height_col]) {
            if (const auto height = integer(fields[height_col], "height", 0xffff)) {
                entry.height = static_cast<std::uint16_t>(*height);
                if (*height != icon_height) {
                    report(line_, "height", num(*height) + ", expected " + num(icon_height));
                }
            }
        }

        if (clean[time_col]) {
            if (const auto time = integer(fields[time_col], "last_modified", 0xffffffff)) {
                entry.last_modified = static_cast<std::uint32_t>(*time);
                if (*time < earliest_time || *time > latest_time) {
                    report(line_, "time range",
                           num(*time) + ", expected " + num(earliest_time) +
                               " to " + num(latest_time));
                }
            }
        }

        if (clean[path_col]) {
            const std::string_view path = fields[path_col];
            // A path of the wrong length is still checked for grammar, so one row can get both
            // diagnostics.
            if (path.size() < min_path_bytes || path.size() > max_path_bytes) {
                report(line_, "path length",
                       num(path.size()) + " bytes, expected " + num(min_path_bytes) +
                           " to " + num(max_path_bytes));
            }
            if (const auto problem = check_path_grammar(path)) {
                // The problem offset is relative to the path field, so it is added to the field's
                // column; for example, a field at column 40 with offset 3 is reported at column
                // 43.
                report(line_, std::string(problem->rule),
                       at_column(path.substr(problem->offset, problem->length),
                                 columns[path_col] + problem->offset) +
                           ", " + std::string(problem->why));
            }
            // The path is stored even when broken; only a row with no diagnostics yields its
            // entry.
            entry.path = std::string(path);
        }

        if (family_ok && slug_ok) {
            const std::string key = lookup_key(entry.family, entry.slug);
            if (key.size() < min_key_bytes || key.size() > max_key_bytes) {
                report(line_, "key length",
                       num(key.size()) + " bytes, expected " + num(min_key_bytes) + " to " +
                           num(max_key_bytes) + ": " + quote(key));
            }
        }

        // Comparing with before leaves out earlier rows' diagnostics.
        if (diagnostics.size() != before) return std::nullopt;
        // The svg is built only for rows that passed.
        entry.svg = svg_envelope(entry.width, entry.height, entry.path);
        return entry;
    }

    // Public so read_rows can report file-level problems through the same reader.
    void report(std::size_t line, std::string rule, std::string value) {
        diagnostics.push_back(Diagnostic{line, std::move(rule), std::move(value)});
    }

private:
    std::size_t line_ = 0;

    // Everything in the data is printable ASCII; tabs only separate fields.
    void check_characters(std::string_view line) {
        bool non_ascii = false;
        bool control = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            if (byte >= 0x80 && !non_ascii) {
                non_ascii = true;
                report(line_, "non-ASCII byte", at_column(line.substr(i, 1), i + 1));
            } else if ((byte < 0x20 || byte == 0x7f) && byte != '\t' && !control) {
                control = true;
                report(line_, "control character", at_column(line.substr(i, 1), i + 1));
            }
        }
    }

    // Reports a failed parse, naming the column and the reason, and passes the value or nothing
    // on.
    std::optional<std::uint64_t> integer(std::string_view text, std::string_view column,
                                         std::uint64_t max) {
        const ParsedInteger parsed = parse_integer(text, max);
        if (!parsed.value) {
            report(line_, "integer",
                   std::string(column) + " " + quote(text) + ", " + std::string(parsed.why));
        }
        return parsed.value;
    }
};

// Rules over several rows: each key once, each constant name once, every
// regular icon beside a solid icon of its slug, and the pair of one slug
// agreeing in time and width but not in path. A problem carries the line of
// the later row of the two.
void check_row_groups(std::vector<Entry>& entries, Diagnostics& diagnostics,
                      const std::set<std::string, std::less<>>& solid_slugs_seen) {
    // These maps record the first line of each key and each constant name. A later duplicate is
    // reported against that line, and the first row stays kept.
    std::map<std::string, std::size_t> key_lines;
    std::map<std::string, std::size_t> name_lines;
    // The pointers point into entries and are used only in the second loop. entries is first moved
    // from in the third loop, after all uses of them.
    std::map<std::string, const Entry*> solids;
    std::vector<Entry> kept;
    kept.reserve(entries.size());
    // Rows are only flagged here and removed together at the end, so indices and pointers stay
    // valid throughout.
    std::vector<bool> keep(entries.size(), true);

    const auto report = [&](std::size_t line, std::string rule, std::string value) {
        diagnostics.push_back(Diagnostic{line, std::move(rule), std::move(value)});
    };

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const std::string key = entry.key();
        const auto [key_at, new_key] = key_lines.emplace(key, entry.line);
        if (!new_key) {
            report(entry.line, "duplicate key",
                   quote(key) + ", first on line " + num(key_at->second));
            keep[i] = false;
            // A row with a duplicate key skips the name check and is not recorded, so it yields
            // only one diagnostic.
            continue;
        }
        const std::string name = entry.constant_name();
        const auto [name_at, new_name] = name_lines.emplace(name, entry.line);
        if (!new_name) {
            report(entry.line, "duplicate constant name",
                   quote(name) + ", first on line " + num(name_at->second));
            keep[i] = false;
            continue;
        }
        // Only solid rows that passed both uniqueness checks can be partners.
        if (entry.family == Family::solid) solids.emplace(entry.slug, &entry);
    }

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& regular = entries[i];
        if (!keep[i] || regular.family != Family::regular) continue;
        const auto solid_at = solids.find(regular.slug);
        // Having no passing solid partner drops the regular row only when no raw solid row had its
        // slug. Otherwise the regular row stays kept and nothing more is reported for it.
        if (solid_at == solids.end()) {
            // A solid row that exists but broke a rule of its own is
            // already reported; do not blame the regular row for it.
            if (!solid_slugs_seen.contains(regular.slug)) {
                report(regular.line, "regular without solid", quote(regular.key()));
                keep[i] = false;
            }
            continue;
        }
        const Entry& solid = *solid_at->second;
        // The pair's diagnostics go on the later row of the two, whichever family it is.
        const std::size_t line = std::max(solid.line, regular.line);
        const auto both = [&](std::uint64_t s, std::uint64_t r) {
            return quote(regular.slug) + ": solid " + num(s) + " (line " +
                   num(solid.line) + "), regular " + num(r) + " (line " +
                   num(regular.line) + ")";
        };
        // Equal labels follow from the label rule, which both rows passed.
        if (solid.last_modified != regular.last_modified) {
            // Each failed pair rule only clears keep, and checking goes on. One regular row can
            // therefore get time, width and svg diagnostics together, while the solid row is never
            // dropped here.
            report(line, "pair time", both(solid.last_modified, regular.last_modified));
            keep[i] = false;
        }
        const auto exception =
            std::find_if(width_exceptions.begin(), width_exceptions.end(),
                         [&](const WidthException& e) { return e.slug == regular.slug; });
        // A slug listed in width_exceptions must have exactly that pair of widths; any other slug
        // needs equal widths.
        const bool width_ok = exception == width_exceptions.end()
                                  ? solid.width == regular.width
                                  : solid.width == exception->solid && regular.width == exception->regular;
        if (!width_ok) {
            std::string value = both(solid.width, regular.width);
            if (exception != width_exceptions.end()) {
                value += ", expected solid " + num(exception->solid) + ", regular " +
                         num(exception->regular);
            } else {
                value += ", expected equal widths";
            }
            report(line, "pair width", std::move(value));
            keep[i] = false;
        }
        // Identical paths for the two families of one slug are refused.
        if (solid.path == regular.path) {
            report(line, "pair svg",
                   quote(regular.slug) + ": regular path (line " + num(regular.line) +
                       ") equals solid path (line " + num(solid.line) + ")");
            keep[i] = false;
        }
    }

    // Flagged rows are removed here, keeping the file order of the rest.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (keep[i]) kept.push_back(std::move(entries[i]));
    }
    entries = std::move(kept);
}

}  // namespace

ReadResult read_rows(std::string_view text) {
    RowReader reader;
    ReadResult result;
    // Slugs of solid rows with a valid family and slug, whether or not the
    // row passed its other rules.
    std::set<std::string, std::less<>> solid_slugs_seen;

    // A file saved with CR LF line ends would break every row the same way
    // (the CR ends each path): one diagnostic says it for all. A stray CR
    // on some lines is reported on each as a control character.
    std::size_t lines = 0;
    // lines counts newline bytes. A final line with no newline after it is not counted.
    std::size_t crlf_lines = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        ++lines;
        if (at > 0 && text[at - 1] == '\r') ++crlf_lines;
    }
    // Every newline must follow a CR, and a single newline is not enough. For example,
    // "header\r\nrow\r\n" counts 2 and 2, and returns with just this diagnostic and no entries,
    // because no row is read.
    if (lines > 1 && crlf_lines == lines) {
        reader.report(1, "line ends", "CR LF (\"\\r\\n\") on every line, expected LF alone");
        result.diagnostics = std::move(reader.diagnostics);
        return result;
    }

    std::size_t line_number = 0;
    std::size_t start = 0;
    // Empty text gets only this diagnostic, since the loop below never runs.
    if (text.empty()) reader.report(1, "header", "missing");
    // A newline at the very end moves start to text.size(), so it yields no empty last row. A
    // blank line in the middle, or two newlines at the end, does reach row as an empty line.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        ++line_number;
        if (line_number == 1) {
            reader.header(line);
            continue;
        }
        if (auto entry = reader.row(line_number, line)) {
            result.entries.push_back(std::move(*entry));
        }
        // This reads the raw fields whatever the row's outcome. It needs two tabs and a first
        // field of exactly "solid", and it checks only the slug's grammar, so a solid row rejected
        // for any other reason still counts.
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 != std::string_view::npos && line.substr(0, tab1) == "solid") {
            const std::string_view slug = line.substr(tab1 + 1, tab2 - tab1 - 1);
            if (slug_grammar_ok(slug)) solid_slugs_seen.emplace(slug);
        }
    }

    result.diagnostics = std::move(reader.diagnostics);
    // Group checks run after every row diagnostic is in place and append their own.
    check_row_groups(result.entries, result.diagnostics, solid_slugs_seen);
    // A stable sort puts diagnostics in line order, while those of one line keep the order in
    // which they were found: row checks first, then group checks.
    std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    return result;
}

}  // namespace glyphora::catalogue_gen
