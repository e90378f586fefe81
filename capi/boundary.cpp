#include "capi/boundary.hpp"

#include <cstdio>
#include <cstdlib>

#include "capi/host.hpp"
#include "capi/once_cell.hpp"
#include "capi/status.hpp"

namespace glyphora::capi {

void panic_at_boundary() noexcept {
    // Kept exactly for compatibility.
    std::fputs("uncaught panic at ffi boundary\n", stderr);
    std::fflush(stderr);
    std::abort();
}

namespace {

// Created once per process and never released. Two threads that find it
// missing (a free-threaded CPython runs them at once) may both make one: the
// first stored is kept and the other released.
RaceCell<PyObject*> internal_error_type;

PyObject* internal_error_class() noexcept {
    if (PyObject* stored = internal_error_type.get()) return stored;
    PyObject* made = host::new_exception_with_doc(
        "glyphora_free_pack.InternalError",
        "An internal error of glyphora_free_pack: a failure that the module could not "
        "report as an ordinary exception. Derives from BaseException.",
        PyExc_BaseException);
    if (made == nullptr) return nullptr;
    PyObject* stored = internal_error_type.set_or_get(made);
    if (stored != made) Py_DECREF(made);
    return stored;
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
