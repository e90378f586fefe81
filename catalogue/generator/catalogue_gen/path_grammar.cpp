/*
 * Checks icon path data in one left-to-right scan and reports the first place it breaks the
 * grammar. The scan tracks the kind of the last token (command letter, number or space), the
 * current command, where that command stands, and how many numbers have followed it. Numbers are
 * parsed in place: an optional minus sign, integer digits, then an optional point and its digits.
 * Each time a new command letter arrives, check_arguments tests whether the previous command
 * received whole groups of numbers. A problem gives the rule, the byte offset and length of the
 * offending token, and a reason.
 */
#include "catalogue_gen/path_grammar.hpp"

namespace glyphora::catalogue_gen {

namespace {

constexpr std::string_view commands = "MLCSAmlcsaz";

bool is_command(char c) noexcept { return commands.find(c) != std::string_view::npos; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Numbers per repetition of a command.
std::size_t group_size(char command) noexcept {
    // Within this file, only the z of the command list reaches the default branch.
    switch (command) {
    case 'M': case 'm': case 'L': case 'l':
        return 2;
    case 'C': case 'c':
        return 6;
    case 'S': case 's':
        return 4;
    case 'A': case 'a':
        return 7;
    default:
        return 0;  // z
    }
}

// at is the offset of the command letter, so the problem points at that letter. For example, "L1 2
// 3" has 3 numbers in groups of 2 and is reported as "takes pairs of numbers"; an M with no
// numbers also fails, because numbers must be at least one group.
std::optional<PathProblem> check_arguments(char command, std::size_t at, std::size_t numbers) {
    const std::size_t group = group_size(command);
    if (group == 0) {
        if (numbers == 0) return std::nullopt;
        return PathProblem{"path arguments", at, 1, "z takes no numbers"};
    }
    if (numbers >= group && numbers % group == 0) return std::nullopt;
    switch (group) {
    case 2:
        return PathProblem{"path arguments", at, 1, "takes pairs of numbers"};
    case 4:
        return PathProblem{"path arguments", at, 1, "takes groups of 4 numbers"};
    case 6:
        return PathProblem{"path arguments", at, 1, "takes groups of 6 numbers"};
    default:
        return PathProblem{"path arguments", at, 1, "takes groups of 7 numbers"};
    }
}

}  // namespace

std::optional<PathProblem> check_path_grammar(std::string_view path) {
    // An empty path is reported at offset 0 with length 0, since there is no byte to point at.
    if (path.empty() || path.front() != 'M') {
        return PathProblem{"path start", 0, std::size_t{path.empty() ? 0u : 1u}, "must begin with M"};
    }
    // Testing the end before scanning means that a path cut off in the middle of a number is
    // reported as a missing z.
    if (path.back() != 'z') return PathProblem{"path end", path.size() - 1, 1, "must end with z"};

    // last starts as command because the first byte is known to be M.
    enum class Last { command, number, space };
    Last last = Last::command;
    char command = 0;
    std::size_t command_at = 0;
    std::size_t numbers = 0;  // numbers since the current command letter

    std::size_t i = 0;
    while (i < path.size()) {
        const char c = path[i];
        if (is_command(c)) {
            if (last == Last::space) {
                // The span of 2 covers the space and the letter after it.
                return PathProblem{"path separator", i - 1, 2, "space next to a command letter"};
            }
            // No command is pending before the first letter, so there is nothing to check yet.
            if (command != 0) {
                if (auto problem = check_arguments(command, command_at, numbers)) return problem;
            }
            command = c;
            command_at = i;
            numbers = 0;
            last = Last::command;
            ++i;
            continue;
        }
        if (c == ' ') {
            // A number may follow a command letter directly, as in "M1 2", but a space may not.
            if (last == Last::command) {
                return PathProblem{"path separator", i - 1, 2, "space next to a command letter"};
            }
            if (last == Last::space) return PathProblem{"path separator", i - 1, 2, "double space"};
            last = Last::space;
            ++i;
            continue;
        }
        if (c == '-' || c == '.' || is_digit(c)) {
            // A number may follow another directly only through its minus sign.
            if (last == Last::number && c != '-') {
                return PathProblem{"path separator", i, 1,
                                   "numbers need a space or a minus sign between them"};
            }
            const std::size_t start = i;
            if (c == '-') ++i;
            const std::size_t integer_start = i;
            while (i < path.size() && is_digit(path[i])) ++i;
            const std::size_t integer_digits = i - integer_start;
            bool point = false;
            std::size_t fraction_digits = 0;
            if (i < path.size() && path[i] == '.') {
                point = true;
                ++i;
                const std::size_t fraction_start = i;
                while (i < path.size() && is_digit(path[i])) ++i;
                fraction_digits = i - fraction_start;
            }
            // length covers the whole token, minus sign included, so the problem spans the full
            // number.
            const std::size_t length = i - start;
            // A lone "-" lands here.
            if (integer_digits == 0 && !point) {
                return PathProblem{"path number", start, length, "no digits"};
            }
            if (point && fraction_digits == 0) {
                return PathProblem{"path number", start, length, "no digit after the point"};
            }
            // For example "1.25", which has two fraction digits.
            if (fraction_digits > 1) {
                return PathProblem{"path number", start, length, "more than one decimal digit"};
            }
            // "0" and "-0" pass. "0.5" is rejected because it must be written ".5", and "05" is
            // rejected as a leading zero.
            if (integer_digits > 0 && path[integer_start] == '0') {
                if (point) return PathProblem{"path number", start, length, "zero before the point"};
                if (integer_digits > 1) return PathProblem{"path number", start, length, "leading zero"};
            }
            // In each group of 7 arc numbers, positions 3 and 4 (counting from 0) are the flags.
            // Their token must be exactly "0" or "1", so "-0" and "10" both fail.
            if (group_size(command) == 7) {
                const std::size_t index = numbers % 7;
                const std::string_view number = path.substr(start, length);
                if ((index == 3 || index == 4) && number != "0" && number != "1") {
                    return PathProblem{"path arguments", start, length, "arc flag must be 0 or 1"};
                }
            }
            ++numbers;
            last = Last::number;
            // i already stands past the number, so the loop continues without stepping.
            continue;
        }
        // Bytes that belong to no token are sorted here into the most specific reason.
        if (c == ',') return PathProblem{"path character", i, 1, "comma"};
        if (c == '"') return PathProblem{"path character", i, 1, "double quote"};
        if (is_letter(c)) return PathProblem{"path command", i, 1, "not one of M L C S A m l c s a z"};
        return PathProblem{"path character", i, 1, "not part of path data"};
    }
    // The scan ends on the closing z, so this check sees z with no numbers. The command before the
    // z was checked when the z was read.
    return check_arguments(command, command_at, numbers);
}

}  // namespace glyphora::catalogue_gen
