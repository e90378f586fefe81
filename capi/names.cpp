/*
 * Reads and makes Python names: interned names cached in a cell, UTF-8 views of str objects, and
 * type qualnames for conversion messages. Failures come back as Result values holding the fetched
 * error, except in utf8_text, which clears them and gives nothing.
 */
#include "capi/names.hpp"

#include <cstring>

#include "capi/host.hpp"
#include "capi/internal_error.hpp"
#include "capi/messages.hpp"
#include "capi/status.hpp"

namespace glyphora::capi {

PyObject* InternedName::get() {
    if (PyObject* stored = cell_.get()) return stored;
    PyObject* text = make_str(text_).release();
    PyUnicode_InternInPlace(&text);
    // set_or_get returns whatever the cell holds, which is text only if this call stored it;
    // otherwise the extra copy is released.
    PyObject* stored = cell_.set_or_get(text);
    if (stored != text) Py_DECREF(text);
    return stored;
}

Result<Utf8> utf8_of(PyObject* text) {
    if (PyUnicode_CheckExact(text)) {
        Py_ssize_t length = 0;
        const char* bytes = host::unicode_as_utf8(text, &length);
        if (bytes == nullptr) return PyError::fetch();
        const std::string_view in_place(bytes, static_cast<std::size_t>(length));
        // The in-place buffer belongs to the str, so the Utf8 owns nothing. When the flag is set,
        // the view is used only if strlen agrees: "a\0b" reports 3 but strlen gives 1, so it falls
        // through to the encoded copy.
        if (!utf8_length_may_be_wrong || std::strlen(bytes) == in_place.size()) return Utf8{in_place, Ref()};
    }
    // The Utf8 keeps this bytes object so that its view stays valid.
    Ref encoded = Ref::steal(host::unicode_as_utf8_string(text));
    if (!encoded) return PyError::fetch();
    char* bytes = nullptr;
    Py_ssize_t length = 0;
    PyBytes_AsStringAndSize(encoded.get(), &bytes, &length);
    return Utf8{std::string_view(bytes, static_cast<std::size_t>(length)), std::move(encoded)};
}

std::optional<std::string> utf8_text(PyObject* text) {
    if (text == nullptr || !PyUnicode_Check(text)) {
        PyErr_Clear();
        return std::nullopt;
    }
    auto read = utf8_of(text);
    if (!read) {
        PyErr_Clear();
        return std::nullopt;
    }
    return std::string(read.value().bytes);
}

bool pending_error_is_ordinary() {
    PyObject* pending = PyErr_Occurred();
    return pending == nullptr || (PyErr_GivenExceptionMatches(pending, PyExc_Exception) &&
                                  !PyErr_GivenExceptionMatches(pending, PyExc_MemoryError));
}

Result<std::string> type_qualname(PyTypeObject* type) {
    Ref qualname = Ref::steal(host::object_get_attr(reinterpret_cast<PyObject*>(type), name_qualname.get()));
    if (qualname && PyUnicode_Check(qualname.get())) {
        auto read = utf8_of(qualname.get());
        if (read) return std::string(read.value().bytes);
        read.take_error().restore();
    }
    if (!pending_error_is_ordinary()) return PyError::fetch();
    PyErr_Clear();
    return std::string(messages::unknown_type_name);
}

PyError conversion_error(PyObject* value, std::string_view target) {
    auto name = type_qualname(Py_TYPE(value));
    if (!name) return name.take_error();
    std::string message(messages::quote);
    message += name.value();
    message += messages::cannot_be_converted;
    message += target;
    message += messages::quote;
    // For an int value and the target PyString: "'int' object cannot be converted to 'PyString'".
    return PyError::make(PyExc_TypeError, message);
}

}  // namespace glyphora::capi
