#pragma once
// Attribute names made once per process as interned strings and kept for the
// rest of it.

#include <optional>
#include <string>
#include <string_view>

#include "capi/once_cell.hpp"
#include "capi/host.hpp"
#include "capi/python.hpp"
#include "capi/ref.hpp"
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

// A str's UTF-8 bytes: valid while `owner` lives or, where `owner` is empty,
// while the str does.
struct Utf8 {
    std::string_view bytes;
    Ref owner;
};

// PyPy reports the UTF-8 length of a str subclass, and of the exact str
// that str() makes of one, as whatever the subclass's __len__ returned,
// though the bytes are the whole text, ended by a NUL. So on PyPy a length
// read in place holds only where the NUL stands right after it.
#if defined(PYPY_VERSION)
inline constexpr bool utf8_length_may_be_wrong = true;
#else
inline constexpr bool utf8_length_may_be_wrong = false;
#endif

// Whether the host's length of these UTF-8 bytes, read in place, holds: on
// PyPy, whether the NUL stands there (a text with a NUL of its own fails
// too). One byte read, for the lookup's short way. It reads the byte at
// `length`, which lies past the text where PyPy reports a length too long:
// the caller bounds the length first (by the longest key), so that read
// stays within a few dozen bytes of the text's start.
inline bool utf8_length_holds(const char* bytes, Py_ssize_t length) noexcept {
    return !utf8_length_may_be_wrong || bytes[length] == '\0';
}

// The UTF-8 form of a str object (the caller has checked that it is one), or
// the host's error when it has none. An exact str is read in place where the
// host's length holds (on PyPy, where the text's NUL follows it: a scan, so
// this serves the calls off the lookup's short way); a str subclass, whose
// length PyPy takes from its __len__, and a str whose length does not hold
// are encoded into a bytes object of their own.
Result<Utf8> utf8_of(PyObject* text);

// The UTF-8 text of a str object, or nothing when `text` is null or has no
// UTF-8 form. Leaves no exception pending.
std::optional<std::string> utf8_text(PyObject* text);

// Whether the host's pending error, if any, is an ordinary failure that a
// message may word around (an Exception other than MemoryError). An
// interrupt, an exit, MemoryError or any other BaseException must reach the
// caller as it is, even when it was raised while a message was being worded.
bool pending_error_is_ordinary();

// The text of a type's __qualname__, or "<failed to extract type name>" when
// it cannot be read as UTF-8 text for an ordinary reason (see above); any
// other failure is returned as the error. Leaves no exception pending.
Result<std::string> type_qualname(PyTypeObject* type);

// A TypeError "'<qualname of value's type>' object cannot be converted to
// '<target>'", or the error that reading the qualname gave where that was no
// ordinary failure. The wording, and the targets 'PyString' and 'PyList' that
// callers pass, are kept exactly for compatibility.
PyError conversion_error(PyObject* value, std::string_view target);

}  // namespace glyphora::capi
