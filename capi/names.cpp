#include "capi/names.hpp"

#include "capi/host.hpp"
#include "capi/internal_error.hpp"
#include "capi/status.hpp"

namespace glyphora::capi {

PyObject* InternedName::get() {
    if (PyObject* stored = cell_.get()) return stored;
    PyObject* text = make_str(text_).release();
    PyUnicode_InternInPlace(&text);
    PyObject* stored = cell_.set_or_get(text);
    if (stored != text) Py_DECREF(text);
    return stored;
}

std::string type_qualname(PyTypeObject* type) {
    static constexpr std::string_view unknown = "<failed to extract type name>";
    Ref qualname = Ref::steal(host::object_get_attr(reinterpret_cast<PyObject*>(type), name_qualname.get()));
    if (!qualname || !PyUnicode_Check(qualname.get())) {
        PyErr_Clear();
        return std::string(unknown);
    }
    Py_ssize_t length = 0;
    const char* bytes = host::unicode_as_utf8(qualname.get(), &length);
    if (bytes == nullptr) {
        PyErr_Clear();
        return std::string(unknown);
    }
    return std::string(bytes, static_cast<std::size_t>(length));
}

PyError conversion_error(PyObject* value, std::string_view target) {
    std::string message = "'";
    message += type_qualname(Py_TYPE(value));
    message += "' object cannot be converted to '";
    message += target;
    message += "'";
    return PyError::make(PyExc_TypeError, message);
}

}  // namespace glyphora::capi
