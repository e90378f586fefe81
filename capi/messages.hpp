#pragma once
// The words of the TypeErrors that binding and reading an argument give, in
// the pieces that the messages are put together from. No host headers: the
// binding layer (capi/arguments.cpp, capi/names.cpp, finder/get_icon.cpp)
// builds its messages from them, and so does the pure-Python module that the
// catalogue generator writes, so the two give the same texts. No piece holds
// a '%', so they may stand in a format string.

#include <string_view>

namespace glyphora::capi::messages {

// A function is named as "NAME()".
inline constexpr std::string_view call_suffix = "()";
// "NAME() takes N positional arguments but M were given", whatever N.
inline constexpr std::string_view takes = " takes ";
inline constexpr std::string_view positional_arguments_but = " positional arguments but ";
inline constexpr std::string_view were_given = " were given";
// "NAME() got multiple values for argument 'PARAMETER'"
inline constexpr std::string_view multiple_values = " got multiple values for argument '";
// "NAME() got an unexpected keyword argument 'KEYWORD'", the keyword as str() gives it.
inline constexpr std::string_view unexpected_keyword = " got an unexpected keyword argument '";
// "NAME() missing 1 required positional argument: 'A'", or "... 2 required
// positional arguments: 'A', 'B'".
inline constexpr std::string_view missing = " missing ";
inline constexpr std::string_view required_positional_argument = " required positional argument";
inline constexpr std::string_view plural = "s";
inline constexpr std::string_view names_follow = ": ";
inline constexpr std::string_view name_separator = ", ";
inline constexpr std::string_view quote = "'";

// Kept exactly for compatibility: "'TYPE' object cannot be converted to
// 'TARGET'", TYPE the __qualname__ of the value's type, or the stand-in
// where that cannot be read; the targets 'PyString' and 'PyList' are the
// names these messages have always used.
inline constexpr std::string_view cannot_be_converted = "' object cannot be converted to '";
inline constexpr std::string_view unknown_type_name = "<failed to extract type name>";
inline constexpr std::string_view str_target = "PyString";
inline constexpr std::string_view list_target = "PyList";

// An exact TypeError from reading an argument, renamed: "argument 'NAME': MESSAGE".
inline constexpr std::string_view argument_prefix = "argument '";
inline constexpr std::string_view argument_infix = "': ";

}  // namespace glyphora::capi::messages
