#pragma once
// Binding of fast-call arguments (positional array plus a tuple of keyword
// names) to a function's named parameters, with the messages Python users know.

#include <span>
#include <string_view>

#include "capi/python.hpp"
#include "capi/status.hpp"

namespace glyphora::capi {

struct Signature {
    std::string_view function_name;               // named "<name>()" in messages
    std::span<const std::string_view> parameters;  // positional parameters, in order
    std::size_t positional_only;                   // leading parameters not passable by keyword
    std::size_t required;                          // leading parameters that must be given
};

// Fills `bound` (one slot per parameter, borrowed references, null when not
// given) from the call's arguments, or fails with the TypeError that the first
// broken rule gives: too many positional arguments, then each keyword in call
// order (unknown name, or a parameter given twice), then missing parameters.
Status bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t positional_count,
                      PyObject* keyword_names, std::span<PyObject*> bound);

}  // namespace glyphora::capi
