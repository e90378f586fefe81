/*
 * Formats diagnostics as compiler-style lines and escapes text for them. append_escaped is shared
 * by escape_text, which escapes all of a text, and by quote, which wraps the text in double quotes
 * and keeps only both ends of a long one.
 */
#include "catalogue_gen/diagnostic.hpp"

namespace glyphora::catalogue_gen {

std::string format_diagnostic(std::string_view file, const Diagnostic& diagnostic) {
    std::string text;
    text.append(file);
    if (diagnostic.line != 0) {  // a problem of the whole file names no line
        text += ':';
        text += std::to_string(diagnostic.line);
    }
    text += ": error: ";
    text += diagnostic.rule;
    text += ": ";
    text += diagnostic.value;
    return text;
}

namespace {

void append_escaped(std::string& out, std::string_view text) {
    // Bytes below 0x20 or above 0x7e become \x followed by two lowercase hex digits, so a tab
    // gives \x09.
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte > 0x7e) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            out += c;
        }
    }
}

}  // namespace

std::string escape_text(std::string_view text) {
    std::string out;
    append_escaped(out, text);
    return out;
}

std::string quote(std::string_view text, std::size_t max_bytes) {
    std::string out = "\"";
    if (text.size() <= max_bytes) {
        append_escaped(out, text);
    } else {
        // Each end keeps half of max_bytes, counted before escaping: 64 keeps 32 bytes at each end
        // around "...". An odd max_bytes drops one byte.
        const std::size_t half = max_bytes / 2;
        append_escaped(out, text.substr(0, half));
        out += "...";
        append_escaped(out, text.substr(text.size() - half));
    }
    out += '"';
    return out;
}

}  // namespace glyphora::catalogue_gen
