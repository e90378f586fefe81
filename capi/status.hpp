#pragma once
// Errors as values. A PyError is a Python exception taken out of the host's
// pending state (fetched and normalised); it can be handed on unchanged and
// finally restored as the pending exception at the boundary. Result<T> is a
// value or a PyError; Status is a Result without a value.

#include <cstddef>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "capi/ref.hpp"

namespace glyphora::capi {

class PyError {
public:
    // Takes the host's pending exception. If none is pending, the error is a
    // SystemError "attempted to fetch exception but none was set".
    static PyError fetch();
    // A new exception of the given type with a str message, raised through
    // the host and fetched back, so the host sees the usual construction.
    static PyError make(PyObject* type, std::string_view message);
    // The same with a ready message object as the exception's value.
    static PyError make(PyObject* type, Ref value);

    PyError(PyError&&) noexcept = default;
    PyError& operator=(PyError&&) noexcept = default;

    PyObject* type() const noexcept { return type_.get(); }
    PyObject* value() const noexcept { return value_.get(); }
    // True when the exception's type is exactly `type` (subclasses do not count).
    bool is_exactly(PyObject* type) const noexcept { return type_.get() == type; }
    // True when the exception matches `type` as `except type:` would.
    bool matches(PyObject* type) const noexcept;

    // Makes this the host's pending exception.
    void restore() &&;

private:
    PyError(Ref type, Ref value, Ref traceback) noexcept
        : type_(std::move(type)), value_(std::move(value)), traceback_(std::move(traceback)) {}
    Ref type_;
    Ref value_;
    Ref traceback_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(PyError error) : state_(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const noexcept { return state_.index() == 0; }
    // Callers test the result before taking either side. The sides are read
    // with get_if, not std::get: std::get would link the runtime's
    // bad_variant_access machinery into the module for a case that never
    // happens; taking the wrong side ends the process instead.
    T& value() & { return *side<0>(); }
    T&& value() && { return std::move(*side<0>()); }
    PyError& error() { return *side<1>(); }
    PyError take_error() { return std::move(*side<1>()); }

private:
    template <std::size_t Side>
    auto* side() noexcept {
        auto* held = std::get_if<Side>(&state_);
        if (held == nullptr) std::terminate();
        return held;
    }

    std::variant<T, PyError> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(PyError error) : error_(std::move(error)) {}

    explicit operator bool() const noexcept { return !error_.has_value(); }
    PyError& error() { return *error_; }
    PyError take_error() { return std::move(*error_); }

private:
    std::optional<PyError> error_;
};

using Status = Result<void>;

inline Status ok() { return {}; }

}  // namespace glyphora::capi

// Evaluates a Status expression and returns its error from the enclosing
// function, if there is one.
#define GLYPHORA_CHECK(expr)                                        \
    do {                                                            \
        auto glyphora_check_status_ = (expr);                       \
        if (!glyphora_check_status_) return glyphora_check_status_.take_error(); \
    } while (false)
