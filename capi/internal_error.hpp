#pragma once
// Internal errors: failures that cannot be returned as an error value. Raising
// one reports it on standard error and unwinds to the nearest boundary, which
// turns it into the module's internal-error exception (see boundary.hpp).

#include <string>
#include <string_view>

#include "capi/ref.hpp"

namespace glyphora::capi {

class InternalError {
public:
    explicit InternalError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

// Reports the message on standard error and throws an InternalError.
[[noreturn]] void raise_internal_error(std::string message);

// For host calls that must not fail: a null result prints the host's pending
// error, if there is one (PyErr_Print), and raises the internal error
// "Python API call failed".
Ref must_succeed(PyObject* new_reference);

// The borrowed-reference form of must_succeed.
PyObject* must_succeed_borrowed(PyObject* borrowed_reference);

// A new str from UTF-8 text; a must-not-fail host call.
Ref make_str(std::string_view text);

}  // namespace glyphora::capi
