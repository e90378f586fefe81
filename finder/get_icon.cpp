#include "finder/get_icon.hpp"

#include <array>
#include <string>
#include <string_view>

#include "capi/arguments.hpp"
#include "capi/boundary.hpp"
#include "capi/host.hpp"
#include "capi/messages.hpp"
#include "capi/names.hpp"
#include "finder/get_icon_signature.hpp"
#include "finder/lookup.hpp"
#include "icon/icon_class.hpp"

namespace glyphora::finder {
namespace {

using capi::PyError;
using capi::Ref;
using capi::Result;

constexpr capi::Signature signature{get_icon_name, get_icon_parameters, 0, get_icon_required};

// The UTF-8 bytes of a str argument.
Result<capi::Utf8> utf8_of(PyObject* value) {
    if (!PyUnicode_Check(value)) return capi::conversion_error(value, capi::messages::str_target);
    return capi::utf8_of(value);
}

// An exact TypeError from reading an argument names the argument; every other
// error passes unchanged.
PyError for_argument(PyError error, std::string_view name) {
    if (!error.is_exactly(PyExc_TypeError)) return error;
    Ref cause = Ref::steal(PyException_GetCause(error.value()));
    const std::string format = std::string(capi::messages::argument_prefix) + "%s" +
                               std::string(capi::messages::argument_infix) + "%S";
    PyObject* message = capi::host::unicode_from_format(format.c_str(), std::string(name).c_str(), error.value());
    if (message == nullptr) return PyError::fetch();
    PyError rewrapped = PyError::make(PyExc_TypeError, Ref::steal(message));
    if (cause) PyException_SetCause(rewrapped.value(), cause.release());
    return rewrapped;
}

// Any call: binds the arguments by the full rules and reports every error.
// It takes get_icon's own parameters, so that get_icon hands a call over
// with its registers as they stand (noipa: so that the compiler does not
// drop the unused one and move the others for it).
[[gnu::noipa]] PyObject* get_icon_bound(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return capi::boundary([&]() -> Result<Ref> {
        std::array<PyObject*, 1> bound{};
        GLYPHORA_CHECK(capi::bind_arguments(signature, args, nargs, kwnames, bound));
        auto key = utf8_of(bound[0]);
        if (!key) return for_argument(key.take_error(), get_icon_parameters[0]);
        if (const icon::PackedIcon* entry = find_entry(key.value().bytes)) return icon::new_icon_object(*entry);
        return Ref::none();
    });
}

// The error of a str argument whose UTF-8 the host could not give, apart
// from the usual way so that it keeps no frame for it.
[[gnu::noinline, gnu::cold]] PyObject* argument_unreadable() {
    return capi::boundary([]() -> Result<Ref> { return for_argument(PyError::fetch(), get_icon_parameters[0]); });
}

// The usual call, one positional exact str, takes the short way: no binding,
// its UTF-8 read in place, and nothing on the way that can fail but that read
// and the allocation, whose failures are reported off the way
// (argument_unreadable, icon::new_icon_for_host). Every other call (a str
// subclass too, and a str whose UTF-8 length the host may report wrong) goes
// the full way above.
PyObject* get_icon(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (nargs != 1 || kwnames != nullptr || !PyUnicode_CheckExact(args[0])) {
        return get_icon_bound(module, args, nargs, kwnames);
    }
    Py_ssize_t length;  // set by the host where it gives the bytes
    const char* bytes = capi::host::unicode_as_utf8(args[0], &length);
    if (bytes == nullptr) return argument_unreadable();
    // Where the host may report a wrong length (PyPy, capi/names.hpp), a text
    // longer than every key, or one whose NUL does not stand right after it,
    // goes the full way, which reads the whole text. Elsewhere a text longer
    // than every key is no key, and find_entry reads only its end words.
    const auto size = static_cast<std::size_t>(length);
    if (size > longest_key ? capi::utf8_length_may_be_wrong : !capi::utf8_length_holds(bytes, length)) {
        return get_icon_bound(module, args, nargs, kwnames);
    }
    const icon::PackedIcon* entry = find_entry(std::string_view(bytes, size));
    if (entry == nullptr) return Ref::new_none();
    return icon::new_icon_for_host(*entry);
}

PyMethodDef method = {
    get_icon_name.data(),  // a literal's view: NUL-terminated
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(get_icon)),
    METH_FASTCALL | METH_KEYWORDS,
    get_icon_doc,
};

}  // namespace

PyMethodDef* get_icon_method() { return &method; }

}  // namespace glyphora::finder
