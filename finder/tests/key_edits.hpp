#pragma once
// The one-byte edits of a key: every deletion, every insertion and every
// substitution of a byte from the alphabet below, which holds the bytes that
// keys are made of, the slips a caller makes most (a space, a capital
// letter), the bytes just outside each run of those ("9" + 1 is ":"), the
// NUL byte and two bytes that are no ASCII.

#include <string>
#include <string_view>

namespace glyphora::finder_test {

inline constexpr std::string_view edit_alphabet = [] {
    using namespace std::string_view_literals;  // a ""sv literal keeps its NUL byte
    return "abcdefghijklmnopqrstuvwxyz0123456789-/ ABCDEFGHIJKLMNOPQRSTUVWXYZ,.:@[`{\x00\x80\xff"sv;
}();

// Calls `visit(text)` for each edit of `key`; a substitution by the byte
// already there is left out.
template <class Visit>
void for_each_edit(std::string_view key, Visit&& visit) {
    std::string text;
    for (std::size_t at = 0; at < key.size(); ++at) {
        text.assign(key).erase(at, 1);
        visit(std::string_view(text));
    }
    for (std::size_t at = 0; at <= key.size(); ++at) {
        for (char byte : edit_alphabet) {
            text.assign(key).insert(at, 1, byte);
            visit(std::string_view(text));
        }
    }
    for (std::size_t at = 0; at < key.size(); ++at) {
        for (char byte : edit_alphabet) {
            if (byte == key[at]) continue;
            text.assign(key);
            text[at] = byte;
            visit(std::string_view(text));
        }
    }
}

}  // namespace glyphora::finder_test
