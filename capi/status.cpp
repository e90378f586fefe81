/*
 * Builds PyError values by passing every exception through the host's pending state: make raises
 * it and fetch takes it back normalised, while restore hands the owned references back as the
 * pending exception.
 */
#include "capi/status.hpp"

#include "capi/host.hpp"

namespace glyphora::capi {

PyError PyError::fetch() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // With nothing pending, a SystemError is raised and fetched instead, so type is never null.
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
    // A failure to make the message str becomes the error itself.
    if (text == nullptr) return fetch();
    return make(type, Ref::steal(text));
}

PyError PyError::make(PyObject* type, Ref value) {
    if (PyExceptionClass_Check(type)) {
        PyErr_SetObject(type, value.get());
    } else {
        // A type that is no exception class gives this TypeError instead.
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
    }
    return fetch();
}

bool PyError::matches(PyObject* type) const noexcept {
    return PyErr_GivenExceptionMatches(type_.get(), type) != 0;
}

void PyError::restore() && {
    // PyErr_Restore takes over all three references, leaving this error empty.
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
}

}  // namespace glyphora::capi
