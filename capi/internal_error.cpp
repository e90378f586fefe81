/*
 * Raising of the module's internal errors: each form writes its message to standard error and then
 * throws an InternalError. The must-succeed helpers turn a null host result into that error, after
 * printing any pending Python exception.
 */
#include "capi/internal_error.hpp"

#include <cstdio>

#include "capi/host.hpp"

namespace glyphora::capi {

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
    // The result is non-null here, so the Ref takes over the one reference the call returned.
    return Ref::steal(new_reference);
}

PyObject* must_succeed_borrowed(PyObject* borrowed_reference) {
    if (borrowed_reference == nullptr) host_call_failed();
    return borrowed_reference;
}

Ref make_str(std::string_view text) {
    // The length is passed explicitly, so embedded NUL bytes stay in the str.
    return must_succeed(host::unicode_from_utf8(text.data(), static_cast<Py_ssize_t>(text.size())));
}

}  // namespace glyphora::capi
