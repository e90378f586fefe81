#pragma once
// Attribute names made once per process as interned strings and kept for the
// rest of it.

#include <optional>
#include <string>
#include <string_view>

#include "capi/once_cell.hpp"
#include "capi/python.hpp"
#include "capi/status.hpp"

namespace glyphora::capi {

class InternedName {
public:
    explicit constexpr InternedName(std::string_view text) : text_(text) {}
    // A borrowed reference to the interned string; a failure to make it is
    // the internal error "Python API call failed".
    PyObject* get();

private:
    std::string_view text_;
    RaceCell<PyObject*> cell_;
};

inline InternedName name_all{"__all__"};
inline InternedName name_name{"__name__"};
inline InternedName name_module{"__module__"};
inline InternedName name_qualname{"__qualname__"};

// The UTF-8 text of a str object, or nothing when `text` is null or has no
// UTF-8 form. Leaves no exception pending.
std::optional<std::string> utf8_text(PyObject* text);

// The text of a type's __qualname__, or "<failed to extract type name>" when
// it cannot be read as UTF-8 text. Leaves no exception pending.
std::string type_qualname(PyTypeObject* type);

// A TypeError "'<qualname of value's type>' object cannot be converted to
// '<target>'". The wording, and the targets 'PyString' and 'PyList' that
// callers pass, are kept exactly for compatibility.
PyError conversion_error(PyObject* value, std::string_view target);

}  // namespace glyphora::capi
