#pragma once
// Owned references. A Ref holds one strong reference and releases it when it
// goes; it is move-only, so every reference has exactly one owner. A borrowed
// reference is a plain PyObject* that nobody releases.

#include <utility>

#include "capi/python.hpp"

namespace glyphora::capi {

class [[nodiscard]] Ref {
public:
    Ref() noexcept = default;
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        Ref(std::move(other)).swap(*this);
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Py_XDECREF(object_); }

    // Takes over a reference that the caller owns (a "new reference").
    static Ref steal(PyObject* object) noexcept { return Ref(object); }
    // Adds a reference of its own to a borrowed object.
    static Ref borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return Ref(object);
    }

    PyObject* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Hands the reference to the caller, e.g. as the result of a C-API entry.
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

    // A reference to None, as the host's own references count it.
    static Ref none() noexcept { return Ref(new_none()); }
    // The same, handed straight to the caller.
    static PyObject* new_none() noexcept;

private:
    explicit Ref(PyObject* object) noexcept : object_(object) {}
    PyObject* object_ = nullptr;
};

#if defined(Py_LIMITED_API)
// Whether the running host counts references to None. The Limited API's
// Py_INCREF adds to the count inline, by the rules of the headers the build
// used; from CPython 3.12 on None is immortal and the host's own references
// leave its count alone. The host's exported Py_IncRef counts by its own
// rules: learn_none_counting asks it once, at import, before any reference
// to None is handed out, so that a miss costs a flag test and not a call.
inline bool host_counts_none = true;

inline void learn_none_counting() noexcept {
    const Py_ssize_t before = Py_REFCNT(Py_None);
    Py_IncRef(Py_None);
    host_counts_none = Py_REFCNT(Py_None) != before;
    if (host_counts_none) Py_DecRef(Py_None);
}

inline PyObject* Ref::new_none() noexcept {
    if (host_counts_none) Py_INCREF(Py_None);
    return Py_None;
}
#else
// The full API's Py_INCREF already follows the host's rules for None.
inline void learn_none_counting() noexcept {}

inline PyObject* Ref::new_none() noexcept {
    Py_INCREF(Py_None);
    return Py_None;
}
#endif

}  // namespace glyphora::capi
