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
    // A message in static storage (a string literal): nothing is allocated,
    // so the error can still be raised when native memory has run out.
    explicit InternalError(const char* static_message) noexcept : static_message_(static_message) {}
    explicit InternalError(std::string message) : owned_message_(std::move(message)) {}
    std::string_view message() const noexcept {
        return static_message_ != nullptr ? std::string_view(static_message_) : std::string_view(owned_message_);
    }

private:
    const char* static_message_ = nullptr;
    std::string owned_message_;
};

// Reports the message on standard error and throws an InternalError. The
// first form takes text in static storage only (a string literal) and
// allocates nothing; the second takes a message made at run time.
[[noreturn]] void raise_internal_error(const char* static_message);
[[noreturn]] void raise_internal_error(std::string message);

// What a host call that must not fail does when it fails: prints the host's
// pending error, if there is one (PyErr_Print), and raises the internal
// error "Python API call failed".
[[noreturn]] void host_call_failed();

// For host calls that must not fail: a null result is host_call_failed().
Ref must_succeed(PyObject* new_reference);
PyObject* must_succeed_borrowed(PyObject* borrowed_reference);

// A new str from UTF-8 text; a must-not-fail host call.
Ref make_str(std::string_view text);

}  // namespace glyphora::capi
