#pragma once
// The boundary between Python and native code. Every entry point that the host
// calls runs its body through one of these functions: a Result's error becomes
// the pending exception; an internal error becomes an instance of the
// module's internal-error exception class (or, where the host cannot make
// it, the host's own pending error); anything else that escapes prints
// "uncaught panic at ffi boundary" and aborts, so nothing ever unwinds into
// the host.

#include <exception>
#include <string_view>

#include "capi/internal_error.hpp"
#include "capi/status.hpp"

namespace glyphora::capi {

// Prints "uncaught panic at ffi boundary" on standard error and aborts.
[[noreturn]] void panic_at_boundary() noexcept;

// Makes the internal-error exception class, once per process. Module
// initialisation calls it before anything can need the class; a failure is
// the host's error.
Status make_internal_error_class();

// Raises the internal-error exception carrying `message` as its one argument.
// Never fails in turn: where the host cannot make the message or the
// instance, its own pending error (typically a MemoryError) is what is
// raised instead.
void raise_internal_error_exception(std::string_view message) noexcept;

// Runs `body`, which returns Result<Ref>, and hands its outcome to the host:
// a new reference, or null with the exception set.
template <class Body>
PyObject* boundary(Body&& body) noexcept {
    try {
        try {
            Result<Ref> result = body();
            if (result) return std::move(result).value().release();
            result.take_error().restore();
            return nullptr;
        } catch (const InternalError& error) {
            raise_internal_error_exception(error.message());
            return nullptr;
        }
    } catch (...) {
        panic_at_boundary();
    }
}

// For host callbacks that cannot report a failure at all (deallocation).
template <class Body>
void boundary_void(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        panic_at_boundary();
    }
}

}  // namespace glyphora::capi
