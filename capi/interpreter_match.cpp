#include "capi/interpreter_match.hpp"

#include <cstdio>
#include <cstring>

#include "capi/python.hpp"

namespace glyphora::capi {

#if defined(PYPY_VERSION)

// Not asked on PyPy: its object header is its own on every version, and a
// build for CPython does not load there at all (PyPy's C-API functions
// carry a prefix of their own, so the loader finds none of the names).
bool interpreter_matches_build() noexcept { return true; }

#else

namespace {

struct Interpreter {
    int major = 0;
    int minor = 0;
    bool free_threaded = false;
};

// The running interpreter, from its version text ("3.13.5 experimental
// free-threading build (...)": the numbers lead) and sys.abiflags, which
// holds a 't' on a free-threaded build. Only calls of the host's own: the
// text is read through PyUnicode_AsUTF8AndSize, which checks the type
// itself (a type check of the module's would read the object header).
Interpreter running_interpreter() noexcept {
    Interpreter running;
    if (std::sscanf(Py_GetVersion(), "%d.%d", &running.major, &running.minor) != 2) running = {};
    PyObject* abiflags = PySys_GetObject("abiflags");  // borrowed; null without an error when absent
    if (abiflags != nullptr) {
        Py_ssize_t length = 0;
        const char* flags = PyUnicode_AsUTF8AndSize(abiflags, &length);
        if (flags == nullptr) {
            PyErr_Clear();
        } else {
            running.free_threaded = std::memchr(flags, 't', static_cast<std::size_t>(length)) != nullptr;
        }
    }
    return running;
}

// What this build serves: the abi3 build every CPython from its Limited
// API's version on with a GIL; a per-version build its own version, with a
// GIL or without one as its headers said.
#if defined(Py_LIMITED_API)
constexpr bool limited = true;
constexpr int built_major = (Py_LIMITED_API >> 24) & 0xff;
constexpr int built_minor = (Py_LIMITED_API >> 16) & 0xff;
constexpr bool built_free_threaded = false;
#else
constexpr bool limited = false;
constexpr int built_major = PY_MAJOR_VERSION;
constexpr int built_minor = PY_MINOR_VERSION;
#if defined(Py_GIL_DISABLED)
constexpr bool built_free_threaded = true;
#else
constexpr bool built_free_threaded = false;
#endif
#endif

bool serves(const Interpreter& running) noexcept {
    if (running.free_threaded != built_free_threaded) return false;
    if (limited) return running.major == built_major && running.minor >= built_minor;
    return running.major == built_major && running.minor == built_minor;
}

// The wheels of a release: the abi3 one for every CPython from 3.10 on with
// a GIL, one for 3.9, one for the free-threaded 3.13, and the pure-Python
// one for every other interpreter.
void refuse(const Interpreter& running) noexcept {
    char built[80];
    if (limited) {
        std::snprintf(built, sizeof built, "the abi3 build, for CPython %d.%d and later with the GIL", built_major,
                      built_minor);
    } else if (built_free_threaded) {
        std::snprintf(built, sizeof built, "the build for free-threaded CPython %d.%d (cp%d%dt)", built_major,
                      built_minor, built_major, built_minor);
    } else {
        std::snprintf(built, sizeof built, "the build for CPython %d.%d with the GIL (cp%d%d)", built_major,
                      built_minor, built_major, built_minor);
    }
    const char* serving = "the pure-Python wheel (py3-none-any) serves it";
    if (running.major == 3 && running.free_threaded && running.minor == 13) {
        serving = "the wheel tagged cp313-cp313t serves it";
    } else if (running.major == 3 && !running.free_threaded && running.minor >= 10) {
        serving = "the abi3 wheel (cp310-abi3) serves it";
    } else if (running.major == 3 && !running.free_threaded && running.minor == 9) {
        serving = "the wheel tagged cp39-cp39 serves it";
    }
    PyErr_Format(PyExc_ImportError,
                 "glyphora_free_pack: this module file is %s, and cannot run on this CPython %d.%d%s: %s", built,
                 running.major, running.minor, running.free_threaded ? " (free-threaded)" : "", serving);
}

}  // namespace

bool interpreter_matches_build() noexcept {
    const Interpreter running = running_interpreter();
    if (serves(running)) return true;
    refuse(running);
    return false;
}

#endif

}  // namespace glyphora::capi
