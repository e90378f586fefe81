#include <cstdio>
#include <cstdlib>

#include "capi/boundary.hpp"
#include "capi/host.hpp"
#include "capi/internal_error.hpp"
#include "capi/status.hpp"

namespace glyphora::capi {

PyError PyError::fetch() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) {
        // Kept exactly for compatibility.
        PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
        PyErr_Fetch(&type, &value, &traceback);
    }
    PyErr_NormalizeException(&type, &value, &traceback);
    return PyError(Ref::steal(type), Ref::steal(value), Ref::steal(traceback));
}

PyError PyError::make(PyObject* type, std::string_view message) {
    PyObject* text = host::unicode_from_utf8(message.data(), static_cast<Py_ssize_t>(message.size()));
    if (text == nullptr) return fetch();
    return make(type, Ref::steal(text));
}

PyError PyError::make(PyObject* type, Ref value) {
    if (PyExceptionClass_Check(type)) {
        PyErr_SetObject(type, value.get());
    } else {
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
    }
    return fetch();
}

bool PyError::matches(PyObject* type) const noexcept {
    return PyErr_GivenExceptionMatches(type_.get(), type) != 0;
}

void PyError::restore() && {
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
}

void raise_internal_error(const char* static_message) {
    std::fprintf(stderr, "glyphora_free_pack: internal error: %s\n", static_message);
    throw InternalError(static_message);
}

void raise_internal_error(std::string message) {
    std::fprintf(stderr, "glyphora_free_pack: internal error: %s\n", message.c_str());
    throw InternalError(std::move(message));
}

void host_call_failed() {
    // PyPy treats printing with nothing pending as a fatal error of its own.
    if (PyErr_Occurred() != nullptr) PyErr_Print();
    raise_internal_error("Python API call failed");
}

Ref must_succeed(PyObject* new_reference) {
    if (new_reference == nullptr) host_call_failed();
    return Ref::steal(new_reference);
}

PyObject* must_succeed_borrowed(PyObject* borrowed_reference) {
    if (borrowed_reference == nullptr) host_call_failed();
    return borrowed_reference;
}

Ref make_str(std::string_view text) {
    return must_succeed(host::unicode_from_utf8(text.data(), static_cast<Py_ssize_t>(text.size())));
}

void panic_at_boundary() noexcept {
    // Kept exactly for compatibility.
    std::fputs("uncaught panic at ffi boundary\n", stderr);
    std::fflush(stderr);
    std::abort();
}

namespace {

// Created once per process and never released; the interpreter lock
// serialises its creation.
PyObject* internal_error_type = nullptr;

PyObject* internal_error_class() noexcept {
    if (internal_error_type == nullptr) {
        internal_error_type = host::new_exception_with_doc(
            "glyphora_free_pack.InternalError",
            "An internal error of glyphora_free_pack: a failure that the module could not "
            "report as an ordinary exception. Derives from BaseException.",
            PyExc_BaseException);
    }
    return internal_error_type;
}

// A host call returned nothing: its own error (typically a MemoryError) stays
// pending, or a SystemError when it left none.
void keep_the_hosts_error() noexcept {
    if (PyErr_Occurred() == nullptr) {
        PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
}

}  // namespace

Status make_internal_error_class() {
    if (internal_error_class() == nullptr) return PyError::fetch();
    return ok();
}

void raise_internal_error_exception(std::string_view message) noexcept {
    // The class was made during module initialisation; it is made here only
    // if an internal error could come before that.
    PyObject* error_class = internal_error_class();
    if (error_class == nullptr) return keep_the_hosts_error();
    PyObject* text = host::unicode_from_utf8(message.data(), static_cast<Py_ssize_t>(message.size()));
    if (text == nullptr) return keep_the_hosts_error();
    // The host makes the instance; if it cannot, its MemoryError is raised.
    PyErr_SetObject(error_class, text);
    Py_DECREF(text);
}

}  // namespace glyphora::capi
