// What the generator reports for broken data. Each case starts from the
// project's real data and breaks one thing, so the row rules are seen
// exactly: a broken row keeps the catalogue-wide rules quiet, and every
// diagnostic line is compared whole. The catalogue-wide rules are reached by
// edits that every row rule accepts. The figures a diagnostic expects are
// the release's table's.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/tests/reference_catalogue.hpp"
#include "catalogue_gen/catalogue_rules.hpp"
#include "catalogue_gen/generator.hpp"
#include "catalogue_gen/path_grammar.hpp"
#include "catalogue_gen/release.hpp"

namespace glyphora::catalogue_test {
namespace {

using catalogue_gen::Entry;
using catalogue_gen::Family;
namespace release = catalogue_gen::release;

// Takes a 64-bit value so sizes, widths and times all print through one helper.
std::string n(std::uint64_t value) { return std::to_string(value); }
std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The tails of the row rules' diagnostics that state a range.
const std::string width_rule = ", expected a multiple of " + n(release::width_step) + " from " +
                               n(release::min_width) + " to " + n(release::max_width);
// The tails follow from the release's figures: with a step of 64 from 128 to 640, width_rule reads
// ", expected a multiple of 64 from 128 to 640", and path_rule reads " bytes, expected 48 to
// 8888".
const std::string height_rule = ", expected " + n(release::icon_height);
const std::string time_rule = ", expected " + n(release::earliest_time) + " to " + n(release::latest_time);
const std::string path_rule = " bytes, expected " + n(release::min_path_bytes) + " to " + n(release::max_path_bytes);
const std::string key_rule = " bytes, expected " + n(release::min_key_bytes) + " to " + n(release::max_key_bytes);

// Field indexes in the order of the header line, used to pick a field from a split row.
enum Column : std::size_t { family_col, slug_col, label_col, width_col, height_col, time_col, path_col };

// Keeps empty pieces, so "a\t\tb" gives three fields, a trailing separator gives a final empty
// piece, and empty text gives one empty piece. join is its inverse.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        pieces.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

std::string join(const std::vector<std::string>& pieces, char separator) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0) text += separator;
        text += pieces[i];
    }
    return text;
}

// The data file as lines; index 0 is line 1 (the header). The file ends
// with a line break, so the last piece is empty and joining restores it.
class Data {
public:
    // Each Data holds its own copy of the data, so every case's edits start from the unbroken
    // file.
    Data() : lines_(split(reference_data(), '\n')) {}

    // Starts at index 1 to skip the header and returns the 1-based line number, index plus one.
    // The size check passes over the empty piece after the final line break. If no row matches,
    // the test is marked failed and 0 is returned.
    std::size_t line_of(std::string_view family, std::string_view slug) const {
        for (std::size_t i = 1; i < lines_.size(); ++i) {
            const auto fields = split(lines_[i], '\t');
            if (fields.size() > 1 && fields[family_col] == family && fields[slug_col] == slug) return i + 1;
        }
        ADD_FAILURE() << "no row " << family << "/" << slug;
        return 0;
    }

    // Splits at the first slash: "solid/0" searches family "solid", slug "0".
    std::size_t line_of(std::string_view key) const {
        const std::size_t slash = key.find('/');
        return line_of(key.substr(0, slash), key.substr(slash + 1));
    }

    // Line numbers are 1-based like the diagnostics; at() throws for a number beyond the file.
    std::string& line(std::size_t number) { return lines_.at(number - 1); }

    std::string field(std::size_t number, Column column) const {
        return split(lines_.at(number - 1), '\t').at(column);
    }

    // Rewrites one field and leaves the other fields and the tabs as they were; at() throws if the
    // row has fewer fields than the column.
    void set_field(std::size_t number, Column column, std::string_view value) {
        auto fields = split(line(number), '\t');
        fields.at(column) = std::string(value);
        line(number) = join(fields, '\t');
    }

    // The new text becomes line `number`, and the old line and every line after it move down by
    // one.
    void insert_line(std::size_t number, std::string text) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(number - 1), std::move(text));
    }

    // The catalogue's diagnostics, formatted for the name "icons.tsv".
    std::vector<std::string> diagnose() const {
        std::vector<std::string> lines;
        // Joining restores the file's final line break, so the generator reads what the edits
        // made.
        for (const auto& d : catalogue_gen::load_catalogue(join(lines_, '\n')).diagnostics) {
            lines.push_back(catalogue_gen::format_diagnostic("icons.tsv", d));
        }
        return lines;
    }

private:
    std::vector<std::string> lines_;
};

// The expected form of a diagnostic tied to a line, e.g. at(3, "x") gives "icons.tsv:3: error: x".
std::string at(std::size_t line, std::string_view rest) {
    return "icons.tsv:" + std::to_string(line) + ": error: " + std::string(rest);
}

// A problem of the whole file names no line.
std::string whole_file(std::string_view rest) { return "icons.tsv: error: " + std::string(rest); }

// One field of one row replaced; exactly the listed diagnostics follow, all
// on that row's line. The unbroken data is the control: it gives none, so
// every diagnostic below comes from its case's one edit.
struct FieldCase {
    std::string_view family;
    std::string_view slug;
    Column column;
    std::string value;
    std::vector<std::string> expected;  // after "icons.tsv:LINE: error: "
};

TEST(RowRules, EachBrokenFieldIsNamedWithItsValue) {
    const std::string long_slug(release::max_slug_bytes + 1, 'a');
    const std::string grammar = ", expected groups of a-z and 0-9 joined by single hyphens";
    // Columns in the byte cases are 1-based over the whole line. In "brands\t42-group\t42
    // Gr\xc3\xb6up", "brands" and its tab take 7 bytes, "42-group" and its tab take 9 more, and
    // "42 Gr" fills columns 17 to 21, so the first non-ASCII byte is at column 22. A slug of "10"
    // breaks two rules: a digit slug must be a single digit, and its label must follow the slug.
    const std::vector<FieldCase> cases = {
        {"brands", "42-group", family_col, "brand", {"family: \"brand\", expected \"solid\", \"regular\" or \"brands\""}},
        {"brands", "42-group", family_col, "", {"family: \"\", expected \"solid\", \"regular\" or \"brands\""}},
        {"brands", "42-group", slug_col, "42--group", {"slug grammar: \"42--group\"" + grammar}},
        {"brands", "42-group", slug_col, "-42-group", {"slug grammar: \"-42-group\"" + grammar}},
        {"brands", "42-group", slug_col, "42-group-", {"slug grammar: \"42-group-\"" + grammar}},
        {"brands", "42-group", slug_col, "42_group", {"slug grammar: \"42_group\"" + grammar}},
        {"brands", "42-group", slug_col, "42-Group", {"slug grammar: \"42-Group\"" + grammar}},
        {"brands", "42-group", slug_col, "42 group", {"slug grammar: \"42 group\"" + grammar}},
        {"brands", "42-group", slug_col, "", {"slug grammar: \"\"" + grammar}},
        {"solid", "0", slug_col, "10", {"digit slug: \"10\", expected a single digit", "label: \"0\", expected \"10\""}},
        {"brands", "42-group", label_col, "42 group", {"label: \"42 group\", expected \"42 Group\""}},
        {"brands", "w3c", label_col, "W3C", {"label: \"W3C\", expected \"W3c\""}},
        {"solid", "bookmark", label_col, "Bookmark ", {"label: \"Bookmark \", expected \"Bookmark\""}},
        {"solid", "arrow-down-1-9", label_col, "Arrow Down 19", {"label: \"Arrow Down 19\", expected \"Arrow Down 1 9\""}},
        {"brands", "42-group", width_col, "100", {"width: 100" + width_rule}},
        // A step below the range and a step above it, and one past its end.
        {"brands", "42-group", width_col, n(release::min_width - release::width_step),
         {"width: " + n(release::min_width - release::width_step) + width_rule}},
        {"brands", "42-group", width_col, n(release::max_width + release::width_step),
         {"width: " + n(release::max_width + release::width_step) + width_rule}},
        {"brands", "42-group", width_col, n(release::max_width + 1), {"width: " + n(release::max_width + 1) + width_rule}},
        {"brands", "42-group", height_col, "500", {"height: 500" + height_rule}},
        {"brands", "42-group", height_col, "0", {"height: 0" + height_rule}},
        {"brands", "42-group", time_col, n(release::earliest_time - 1),
         {"time range: " + n(release::earliest_time - 1) + time_rule}},
        {"brands", "42-group", time_col, n(release::latest_time + 1),
         {"time range: " + n(release::latest_time + 1) + time_rule}},
        {"brands", "42-group", time_col, "4294967295", {"time range: 4294967295" + time_rule}},
        {"brands", "42-group", width_col, "0640", {"integer: width \"0640\", leading zero"}},
        {"brands", "42-group", width_col, "+640", {"integer: width \"+640\", not a plain decimal number"}},
        {"brands", "42-group", width_col, "-640", {"integer: width \"-640\", not a plain decimal number"}},
        {"brands", "42-group", width_col, "6 40", {"integer: width \"6 40\", not a plain decimal number"}},
        {"brands", "42-group", width_col, "", {"integer: width \"\", empty"}},
        {"brands", "42-group", width_col, "65536", {"integer: width \"65536\", too large"}},
        {"brands", "42-group", height_col, "512.0", {"integer: height \"512.0\", not a plain decimal number"}},
        {"brands", "42-group", time_col, "4294967296", {"integer: last_modified \"4294967296\", too large"}},
        {"brands", "42-group", time_col, "99999999999999999999999", {"integer: last_modified \"99999999999999999999999\", too large"}},
        // The key is too long as well, but that follows from the slug.
        {"brands", "42-group", slug_col, long_slug,
         {"slug length: " + n(long_slug.size()) + " bytes, expected 1 to " + n(release::max_slug_bytes) + ": " +
              in_quotes(long_slug),
          "label: \"42 Group\", expected \"A" + long_slug.substr(1) + "\""}},
        {"brands", "42-group", label_col, "42 Gr\xc3\xb6up", {"non-ASCII byte: \"\\xc3\" at column 22"}},
        {"brands", "42-group", slug_col, "42-gr\x01oup", {"control character: \"\\x01\" at column 13"}},
        {"solid", "0", path_col, "M0 0l1 1z", {"path length: 9" + path_rule}},
    };
    // The control: the unbroken data must give no diagnostic, otherwise every case below would see
    // extra lines.
    ASSERT_EQ(Data().diagnose(), std::vector<std::string>{});
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(std::string(c.family) + "/" + std::string(c.slug) + " column " +
                     std::to_string(c.column) + " = \"" + c.value + "\"");
        // A fresh copy per case, so one case's edit never leaks into the next.
        Data data;
        const std::size_t line = data.line_of(c.family, c.slug);
        data.set_field(line, c.column, c.value);
        std::vector<std::string> expected;
        // The line is found before the edit, so the expected lines name where the broken row
        // stands.
        for (const auto& rest : c.expected) expected.push_back(at(line, rest));
        EXPECT_EQ(data.diagnose(), expected);
    }
}

TEST(RowRules, KeyLengthCountsTheFamilyWord) {
    // A slug that fits a solid key but makes a regular key one byte too long.
    Data data;
    const std::size_t line = data.line_of("regular", "bookmark");
    // 44 + 1 - 8 = 37 bytes of slug: within the 38-byte slug limit, and a solid key of 6 + 37 = 43
    // bytes would fit, but "regular/" makes the key 45 bytes.
    const std::string slug(release::max_key_bytes + 1 - std::string_view("regular/").size(), 'b');
    ASSERT_LE(slug.size(), release::max_slug_bytes);
    data.set_field(line, slug_col, slug);
    // Gives the label that the slug requires, so the key length is the only broken rule.
    data.set_field(line, label_col, "B" + slug.substr(1));
    EXPECT_EQ(data.diagnose(),
              std::vector<std::string>{at(line, "key length: " + n(release::max_key_bytes + 1) + key_rule + ": " +
                                                    in_quotes("regular/" + slug))});
}

TEST(RowRules, PathProblemsGiveTheColumnOfTheLine) {
    Data data;
    // The path of solid/0 starts at column 30; its "71.6" at column 45.
    std::string& line = data.line(2);
    // substr takes a 0-based offset, so offset 44 is column 45. Inserting at offset 48, right
    // after "71.6", makes the number "71.60".
    ASSERT_EQ(line.substr(44, 4), "71.6");
    line.insert(48, "0");
    EXPECT_EQ(data.diagnose(), std::vector<std::string>{at(2, "path number: \"71.60\" at column 45, more than one decimal digit")});

    Data longer;
    // Valid path data one byte too long: "M0 0", steps of "l1 1" (the first
    // with a longer number to take up the rest) and "z".
    const std::size_t length = release::max_path_bytes + 1;
    // For 8889 bytes: (8889 - 5) / 4 = 2221 steps, and the first step's number gets 1 + (8884 % 4)
    // = 1 digit. 4 + (1 + 1 + 2) + 2220 * 4 + 1 = 8889.
    const std::size_t steps = (length - 5) / 4;
    std::string path = "M0 0l" + std::string(1 + (length - 5) % 4, '1') + " 1";
    for (std::size_t i = 1; i < steps; ++i) path += "l1 1";
    path += "z";
    ASSERT_EQ(path.size(), length);
    longer.set_field(2, path_col, path);
    EXPECT_EQ(longer.diagnose(), std::vector<std::string>{at(2, "path length: " + n(length) + path_rule)});
}

TEST(RowRules, EveryProblemOfARowAndOfEveryRowIsReported) {
    Data data;
    const std::size_t brands = data.line_of("brands", "42-group");
    const std::size_t solid = data.line_of("solid", "0");
    data.set_field(brands, family_col, "Brands");
    data.set_field(brands, width_col, "100");
    data.set_field(brands, height_col, "500");
    data.set_field(solid, label_col, "zero");
    EXPECT_EQ(data.diagnose(), (std::vector<std::string>{
                                   at(solid, "label: \"zero\", expected \"0\""),
                                   at(brands, "family: \"Brands\", expected \"solid\", \"regular\" or \"brands\""),
                                   at(brands, "width: 100" + width_rule),
                                   at(brands, "height: 500" + height_rule),
                               }));
}

TEST(RowRules, LineShapeProblems) {
    {
        Data data;
        // The header's last column is renamed. Tabs in the reported value are escaped as \x09.
        data.line(1) = "family\tslug\tlabel\twidth\theight\tlast_modified\tsvg";
        EXPECT_EQ(data.diagnose(),
                  std::vector<std::string>{at(1, "header: \"family\\x09slug\\x09label\\x09width\\x09height\\x09"
                                                 "last_modified\\x09svg\", expected the columns family slug label "
                                                 "width height last_modified path")});
    }
    {
        Data data;
        data.insert_line(3, "");
        EXPECT_EQ(data.diagnose(), std::vector<std::string>{at(3, "empty line: \"\"")});
    }
    {
        Data data;
        auto fields = split(data.line(2), '\t');
        // With the last field dropped the row has 6 fields. Appending two fields next gives 8, the
        // case of too many.
        fields.pop_back();
        data.line(2) = join(fields, '\t');
        EXPECT_EQ(data.diagnose(), std::vector<std::string>{at(2, "column count: 6 fields, expected 7 separated by tabs")});
        data.line(2) += "\tM0 0z\textra";
        EXPECT_EQ(data.diagnose(), std::vector<std::string>{at(2, "column count: 8 fields, expected 7 separated by tabs")});
    }
    {
        Data data;
        // The column the CR will take: one past the bytes already on the line.
        const std::size_t column = data.line(5).size() + 1;
        data.line(5) += "\r";  // a line break written as CR LF
        EXPECT_EQ(data.diagnose(),
                  std::vector<std::string>{at(5, "control character: \"\\x0d\" at column " + std::to_string(column))});
    }
    {
        // A whole file with CR LF line ends: one diagnostic, not one per row.
        std::string text;
        // The empty last piece adds nothing, so the file still ends with a line break, now CR LF
        // like every other line.
        for (const auto& line : split(reference_data(), '\n')) text += line.empty() ? "" : line + "\r\n";
        std::vector<std::string> found;
        for (const auto& d : catalogue_gen::load_catalogue(text).diagnostics) {
            found.push_back(catalogue_gen::format_diagnostic("icons.tsv", d));
        }
        EXPECT_EQ(found, std::vector<std::string>{at(1, "line ends: CR LF (\"\\r\\n\") on every line, expected LF alone")});
    }
}

TEST(RowRules, DuplicateKeyNamesTheFirstLine) {
    Data data;
    data.line(3) = data.line(2);
    EXPECT_EQ(data.diagnose(), std::vector<std::string>{at(3, "duplicate key: \"solid/0\", first on line 2")});
}

class PairRules : public ::testing::Test {
protected:
    Data data;
    // Members are initialized in order of declaration, so data exists before the two lines are
    // looked up.
    const std::size_t solid = data.line_of("solid", "bookmark");
    const std::size_t regular = data.line_of("regular", "bookmark");
};

TEST_F(PairRules, RegularMustMatchItsSolidInTimeAndWidth) {
    // The solid row comes first, so both pair diagnostics stand on the regular row's line.
    ASSERT_LT(solid, regular);
    // Time one second later and width one step wider: each pair rule fires once, time before
    // width.
    data.set_field(regular, time_col, "1739376863");
    data.set_field(regular, width_col, "448");
    const std::string lines = "(line " + std::to_string(solid) + "), regular ";
    const std::string regular_line = " (line " + std::to_string(regular) + ")";
    EXPECT_EQ(data.diagnose(),
              (std::vector<std::string>{
                  at(regular, "pair time: \"bookmark\": solid 1739376862 " + lines + "1739376863" + regular_line),
                  at(regular, "pair width: \"bookmark\": solid 384 " + lines + "448" + regular_line +
                                  ", expected equal widths"),
              }));
}

TEST_F(PairRules, TheThreeWidthExceptionsMustKeepTheirWidths) {
    const std::size_t knight_solid = data.line_of("solid", "chess-knight");
    const std::size_t knight_regular = data.line_of("regular", "chess-knight");
    // chess-knight is one of the three listed exceptions, solid 384 and regular 448; equal widths
    // break its rule, and the expected pair is named.
    data.set_field(knight_regular, width_col, "384");
    EXPECT_EQ(data.diagnose(),
              std::vector<std::string>{at(knight_regular, "pair width: \"chess-knight\": solid 384 (line " +
                                                              std::to_string(knight_solid) + "), regular 384 (line " +
                                                              std::to_string(knight_regular) +
                                                              "), expected solid 384, regular 448")});
}

TEST_F(PairRules, RegularPathMustDifferFromSolidPath) {
    // The regular row gets the solid row's path byte for byte.
    data.set_field(regular, path_col, data.field(solid, path_col));
    EXPECT_EQ(data.diagnose(),
              std::vector<std::string>{at(regular, "pair svg: \"bookmark\": regular path (line " +
                                                       std::to_string(regular) + ") equals solid path (line " +
                                                       std::to_string(solid) + ")")});
}

TEST_F(PairRules, RegularNeedsASolidOfItsSlug) {
    // Turning the solid row into a brands row keeps every row rule satisfied but leaves the
    // regular row without its solid.
    data.set_field(solid, family_col, "brands");  // a valid row, but no solid/bookmark any more
    EXPECT_EQ(data.diagnose(), std::vector<std::string>{at(regular, "regular without solid: \"regular/bookmark\"")});
}

TEST_F(PairRules, ABrokenSolidRowDoesNotBlameItsRegular) {
    // The broken solid row is left out of the entries, yet the regular row is not reported as
    // lacking its solid.
    data.set_field(solid, width_col, "100");
    EXPECT_EQ(data.diagnose(),
              std::vector<std::string>{at(solid, "width: 100" + width_rule)});
}

// offset is 0-based in the path; the token is the text from offset over the reported length.
struct PathCase {
    std::string_view path;
    std::string_view rule;  // empty: valid
    std::size_t offset;
    std::string_view token;
};

TEST(PathGrammar, AcceptsThePublishedFormAndNamesTheFirstFault) {
    // The cases trace the grammar. Commands accepted: M, m, L, l, C, S, a, z. H and Q are
    // rejected, and uppercase Z is a path end fault. A number has no leading zero, at most one
    // decimal digit and no trailing point, so ".5" is valid where "0.5" and "1." are not. A single
    // space parts numbers but may not touch a command. Argument counts are checked per command,
    // including the flags of an arc.
    constexpr std::array<PathCase, 30> cases = {{
        {"M0 0L10 10z", "", 0, ""},
        {"M.5-.5l-1.5-2 3 .5z", "", 0, ""},
        {"M0 1 -2 3z", "", 0, ""},  // a space before a minus sign is one space
        {"M1 1C1 2 3 4 5 6 1 2 3 4 5 6S1 2 3 4a1 1 0 0 1 3 3 1 1 0 1 0 4 4zm0 0z", "", 0, ""},
        {"", "path start", 0, ""},
        {"L0 0z", "path start", 0, "L"},
        {" M0 0z", "path start", 0, " "},
        {"M0 0L1 1", "path end", 7, "1"},
        {"M0 0L1 1Z", "path end", 8, "Z"},
        {"M0 0H1z", "path command", 4, "H"},
        {"M0 0L1 1Q2 2 3 3z", "path command", 8, "Q"},
        {"M0 0,1 1z", "path character", 4, ","},
        {"M0 0\"1 1z", "path character", 4, "\""},
        {"M0 0L1 1#z", "path character", 8, "#"},
        {"M0 0.5z", "path number", 3, "0.5"},
        {"M0 -0.5z", "path number", 3, "-0.5"},
        {"M0 1.25z", "path number", 3, "1.25"},
        {"M0 05z", "path number", 3, "05"},
        {"M0 1.z", "path number", 3, "1."},
        {"M0 -z", "path number", 3, "-"},
        {"M0 1.5.5z", "path separator", 6, "."},
        {"M0  1z", "path separator", 2, "  "},
        {"M0 1 L2 2z", "path separator", 4, " L"},
        {"M0 1L 2 2z", "path separator", 4, "L "},
        {"M0 1z M2 2z", "path separator", 4, "z "},
        {"M0 1L2z", "path arguments", 4, "L"},
        {"M0 1C1 2 3 4 5z", "path arguments", 4, "C"},
        {"M0 1a1 1 0 2 1 3 3z", "path arguments", 11, "2"},
        {"M0 1z1 2z", "path arguments", 4, "z"},
        {"Mz", "path arguments", 0, "M"},
    }};
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        const auto problem = catalogue_gen::check_path_grammar(c.path);
        if (c.rule.empty()) {
            // The message after << is only built when the check fails, and then problem holds a
            // value.
            EXPECT_FALSE(problem.has_value()) << problem->rule << " at " << problem->offset;
            continue;
        }
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->rule, c.rule);
        EXPECT_EQ(problem->offset, c.offset);
        EXPECT_EQ(c.path.substr(problem->offset, problem->length), c.token);
    }
    // Every published path passes.
    for (const Entry& entry : reference_catalogue()) {
        EXPECT_FALSE(catalogue_gen::check_path_grammar(entry.path).has_value()) << entry.key();
    }
}

// Edits that every row rule accepts but that change the catalogue as a whole.

// The release's count of brands icons of `width`.
std::size_t brands_of_width(std::uint16_t width) {
    // Reads the release's widths table; the brands count is at index 2 of per_family.
    for (const auto& row : release::expected_widths) {
        if (row.width == width) return row.per_family[static_cast<std::size_t>(Family::brands)];
    }
    ADD_FAILURE() << "no width " << width << " in the release's table";
    return 0;
}

TEST(CatalogueRules, OneWidthMovesTwoCellsOfTheWidthsTable) {
    Data data;
    const std::size_t line = data.line_of("brands", "42-group");
    ASSERT_EQ(data.field(line, width_col), "640");
    // 640 and 576 are both valid widths, so no row rule fires. With the table's brands counts of
    // 46 and 66, the data now shows 47 and 65.
    data.set_field(line, width_col, "576");
    const std::size_t narrow = brands_of_width(576), wide = brands_of_width(640);
    EXPECT_EQ(data.diagnose(), (std::vector<std::string>{
                                   whole_file("widths table: brands 576: " + n(narrow + 1) + " entries, expected " + n(narrow)),
                                   whole_file("widths table: brands 640: " + n(wide - 1) + " entries, expected " + n(wide)),
                               }));
}

TEST(CatalogueRules, TimesAndTheirExtremes) {
    {
        Data data;  // a time no other icon has
        // One second after this row's own time; the expected count is one more than the release's
        // 130.
        data.set_field(data.line_of("brands", "42-group"), time_col, "1739383811");
        const std::size_t times = release::expected_distinct_times;
        EXPECT_EQ(data.diagnose(),
                  std::vector<std::string>{whole_file("distinct times: " + n(times + 1) + ", expected " + n(times))});
    }
    {
        Data data;  // joins the earliest time
        // Joining the earliest time adds a third key. It is listed first, ahead of the two
        // expected keys in their order.
        data.set_field(data.line_of("brands", "42-group"), time_col, n(release::earliest_time));
        const auto& [first, second] = release::expected_earliest.keys;
        const std::string keys = in_quotes(first) + ", " + in_quotes(second);
        const std::string time = n(release::earliest_time);
        EXPECT_EQ(data.diagnose(),
                  std::vector<std::string>{whole_file("time extremes: earliest " + time + " on \"brands/42-group\", " + keys +
                                                     ", expected " + time + " on " + keys)});
    }
}

TEST(CatalogueRules, SvgTotalAndExtremes) {
    // Appended after the path's closing "z" this is still valid path data. The svg total rises by
    // five bytes, from 1529029 to 1529034.
    const std::string more = "l0 0z";  // five more bytes of valid path data
    const std::string total = "svg total: " + n(release::expected_svg_bytes + more.size()) + " bytes, expected " +
                              n(release::expected_svg_bytes);
    {
        Data data;
        std::string path = data.field(2, path_col);
        data.set_field(2, path_col, path + more);
        EXPECT_EQ(data.diagnose(), std::vector<std::string>{whole_file(total)});
    }
    {
        // solid/circle grows from 148 to 153 bytes, so the shortest svg now belongs to another
        // row. Only the start of that diagnostic and the expected figure are pinned, not the new
        // shortest.
        Data data;  // the shortest svg grows by as much
        const std::size_t line = data.line_of(release::expected_shortest_key);
        std::string path = data.field(line, path_col);
        data.set_field(line, path_col, path + more);
        const auto found = data.diagnose();
        EXPECT_EQ(found.size(), 2u);
        EXPECT_EQ(found.at(0), whole_file(total));
        EXPECT_EQ(found.at(1).rfind(whole_file("svg sizes: shortest "), 0), 0u) << found.at(1);
        EXPECT_NE(found.at(1).find("expected " + n(release::expected_shortest_svg) + " on " +
                                   in_quotes(release::expected_shortest_key)),
                  std::string::npos)
            << found.at(1);
    }
}

// The line of the row with key `key` in `lines` (index 0 is line 1).
std::size_t line_in(const std::vector<std::string>& lines, std::string_view key) {
    // Like Data::line_of, but over a line vector the case has edited itself.
    const std::size_t slash = key.find('/');
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = split(lines[i], '\t');
        if (fields.size() > 1 && fields[family_col] == key.substr(0, slash) && fields[slug_col] == key.substr(slash + 1)) {
            return i + 1;
        }
    }
    ADD_FAILURE() << "no row " << key;
    return 0;
}

// A key with the line it stands on in the edited lines, e.g. "\"solid/dumpster\" (line N)".
std::string key_at(const std::vector<std::string>& lines, std::string_view key) {
    return in_quotes(key) + " (line " + n(line_in(lines, key)) + ")";
}

TEST(CatalogueRules, ACountErrorFirstNamesThePartWhereTheRowsWentWrong) {
    // One row removed from part 0, one added to part 2: the first part whose
    // last key moved is named, at the row now at its end, with the rows
    // around the cut, ahead of every total; no other part is named.
    struct Case {
        std::string what;
        // Each edit works on the split lines of the real data before they are joined and loaded.
        std::function<void(std::vector<std::string>&)> edit;
        std::size_t part;
        std::string now_last;  // the key now at the end of the part
        std::string expected_last;
        std::size_t expected_last_position;
        std::string after_cut;
        std::string fewer_or_more;
    };
    const std::vector<Case> cases = {
        {"solid/5 removed",
         [](std::vector<std::string>& lines) {
             // Removing solid/5, at position 5, moves part 0's cut one row on: part 0 now ends at
             // part 1's first key, and solid/book-open stands at 198 instead of 199.
             lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line_in(lines, "solid/5") - 1));
         },
         0, "solid/book-open-reader", "solid/book-open", 198, "solid/book-quran", "fewer"},
        {"solid/circle-zz added",
         [](std::vector<std::string>& lines) {
             auto fields = split(lines.at(line_in(lines, "solid/circle") - 1), '\t');
             fields[slug_col] = "circle-zz";
             fields[label_col] = "Circle Zz";
             // Inserted before the final empty piece, so the file still ends with a line break.
             // The row is sorted into place after solid/circle-left, the last key of part 1, so
             // part 1 is unchanged and part 2's last key moves from 599 to 600.
             lines.insert(lines.end() - 1, join(fields, '\t'));
         },
         2, "solid/dumbbell", "solid/dumpster", 600, "solid/dumpster", "more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto lines = split(reference_data(), '\n');
        c.edit(lines);
        const auto diagnostics = catalogue_gen::load_catalogue(join(lines, '\n')).diagnostics;
        ASSERT_GT(diagnostics.size(), 1u);
        // The expected position is the part's table size plus 200 per earlier part, minus one: 199
        // for part 0, 599 for part 2.
        const std::string expected =
            "icons.tsv:" + n(line_in(lines, c.now_last)) + ": error: part bounds: part " + n(c.part) + " ends at " +
            key_at(lines, c.now_last) + ", expected " + key_at(lines, c.expected_last) + ", which stands at position " +
            n(c.expected_last_position) + ", expected " + n(release::parts[c.part].entries + 200 * c.part - 1) +
            " (1 row " + c.fewer_or_more + " than the release's from " + in_quotes(release::parts[c.part].first) +
            " to it); around the cut: " + key_at(lines, c.now_last) + ", " + key_at(lines, c.after_cut);
        EXPECT_EQ(catalogue_gen::format_diagnostic("icons.tsv", diagnostics.front()), expected);
        EXPECT_EQ(diagnostics[1].rule, "entry count");
        // Every later part is shifted too, but only the first is named; every diagnostic after it
        // belongs to the whole file.
        for (std::size_t i = 1; i < diagnostics.size(); ++i) {
            EXPECT_EQ(diagnostics[i].line, 0u) << diagnostics[i].rule << ": " << diagnostics[i].value;
            EXPECT_NE(diagnostics[i].rule, "part bounds") << diagnostics[i].value;
        }
    }
}

TEST(CatalogueRules, DataThatEndsAtACutNamesTheMissingPart) {
    const auto whole = reference_catalogue();
    // The first 2000 entries: exactly ten full parts, so the data stops at a cut and part 10 is
    // absent.
    const auto diagnostics = catalogue_gen::check_catalogue(whole.first(release::parts.size() * 200 - 200));
    ASSERT_FALSE(diagnostics.empty());
    // Position 1999 is the last entry left; the diagnostic is placed on its line.
    const catalogue_gen::Entry& last = whole[release::parts.size() * 200 - 201];
    EXPECT_EQ(diagnostics.front(),
              (catalogue_gen::Diagnostic{last.line, "part bounds",
                                         "part 10 is missing: the data ends at " + in_quotes(last.key()) + " (line " +
                                             n(last.line) + "), expected part 10 from " +
                                             in_quotes(release::parts[10].first) + " to " +
                                             in_quotes(release::parts[10].last)}));
}

TEST(CatalogueRules, ARemovedRowShowsInTheCounts) {
    auto lines = split(reference_data(), '\n');
    // The line is looked up in a fresh Data and applies to `lines`, since both come from the same
    // data.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(Data().line_of("solid", "5") - 1));
    std::vector<std::string> found;
    for (const auto& d : catalogue_gen::load_catalogue(join(lines, '\n')).diagnostics) {
        // Only part bounds diagnostics name a line; every count belongs to the whole file.
        if (d.rule != "part bounds") {
            EXPECT_EQ(d.line, 0u) << d.rule;
        }
        found.push_back(catalogue_gen::format_diagnostic("icons.tsv", d));
    }
    const auto has = [&](const std::string& line) {
        return std::find(found.begin(), found.end(), line) != found.end();
    };
    const auto one_less = [](std::size_t expected) { return n(expected - 1) + ", expected " + n(expected); };
    const std::size_t solid = release::expected_per_family[static_cast<std::size_t>(Family::solid)];
    // Solid's bit is 1, so the set holding only solid is at index 1.
    constexpr std::size_t solid_only = 1;  // the set of families: a bit per family, solid's is 1
    ASSERT_EQ(release::family_set_names[solid_only], "solid only");
    const std::size_t solid_only_slugs = release::expected_slugs_per_family_set[solid_only];
    EXPECT_TRUE(has(whole_file("entry count: " + one_less(release::entries))));
    EXPECT_TRUE(has(whole_file("family count: solid " + one_less(solid))));
    EXPECT_TRUE(has(whole_file("distinct slugs: " + one_less(release::expected_distinct_slugs))));
    EXPECT_TRUE(has(whole_file("families per slug: solid only: " + n(solid_only_slugs - 1) + " slugs, expected " +
                              n(solid_only_slugs))));
    // The digit slugs found are listed, with "5" missing from 0 to 9.
    EXPECT_TRUE(has(whole_file("digit slugs: \"0\", \"1\", \"2\", \"3\", \"4\", \"6\", \"7\", \"8\", \"9\", expected \"0\" to \"9\"")));
}

TEST(CatalogueRules, ATruncatedFileBreaksOnlyCatalogueWideRules) {
    auto lines = split(reference_data(), '\n');
    // Keeps the header and the first three rows. The final line break is added back below, since
    // the empty last piece was cut off.
    lines.resize(4);  // header and three rows
    const auto diagnostics = catalogue_gen::load_catalogue(join(lines, '\n') + "\n").diagnostics;
    ASSERT_GT(diagnostics.size(), 1u);
    // The part that ran short first, at its last row; then the totals.
    EXPECT_EQ(catalogue_gen::format_diagnostic("icons.tsv", diagnostics.front()),
              at(4, "part bounds: part 0 ends at \"solid/2\" (line 4), expected \"solid/book-open\", which is not in "
                    "the data; around the cut: \"solid/2\" (line 4)"));
    for (std::size_t i = 1; i < diagnostics.size(); ++i) {
        EXPECT_EQ(diagnostics[i].line, 0u) << diagnostics[i].rule << ": " << diagnostics[i].value;
    }
    EXPECT_EQ(catalogue_gen::format_diagnostic("icons.tsv", diagnostics[1]),
              whole_file("entry count: 3, expected " + n(release::entries)));
}

TEST(CatalogueRules, APartHoldsABoundedNumberOfKeysOfOneLength) {
    // One solid slug of three letters too many falls into part 0, all of one key length.
    std::vector<Entry> entries;
    // 27 slugs, "xaa" to "xaz" then "xba", since i / 26 picks the middle letter and i % 26 the
    // last. With the default family each key is "solid/" plus 3 bytes, 9 bytes.
    for (std::size_t i = 0; i <= release::max_keys_of_one_length; ++i) {
        Entry entry;
        entry.slug = {'x', static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26)};
        entries.push_back(entry);
    }
    const auto diagnostics = catalogue_gen::check_catalogue(entries);
    const catalogue_gen::Diagnostic expected{0, "keys per length",
                                             "part 0 has " + n(entries.size()) + " keys of 9 bytes, expected at most " +
                                                 n(release::max_keys_of_one_length)};
    // A catalogue this small breaks many totals, so the test looks for this one diagnostic among
    // them.
    EXPECT_NE(std::find(diagnostics.begin(), diagnostics.end(), expected), diagnostics.end());

    // 26 keys of one length, exactly the limit, are allowed: the bound is inclusive.
    entries.pop_back();
    for (const auto& d : catalogue_gen::check_catalogue(entries)) EXPECT_NE(d.rule, "keys per length") << d.value;
}

}  // namespace
}  // namespace glyphora::catalogue_test
