#pragma once
// The host calls whose failure the system handles go through this file: the
// sites listed below. In the product build each wrapper is the plain call. A
// test build (GLYPHORA_FAULT_INJECTION) can make a chosen call fail at a
// chosen occurrence, with or without a pending exception, so that the
// handling of every failure can be exercised from Python.
//
// Called directly, as they report no failure for the system to handle:
// the calls that return nothing (PyErr_SetObject, PyErr_SetString,
// PyErr_Fetch, PyErr_NormalizeException, PyErr_Restore, PyErr_Clear,
// PyErr_Print, PyErr_WriteUnraisable, PyException_SetCause,
// PyEval_RestoreThread; and PyUnicode_InternInPlace, which leaves a string it
// cannot intern as it is, still a valid name), the type and truth tests
// (PyUnicode_Check, PyErr_Occurred, PyErr_GivenExceptionMatches,
// PyUnicode_CompareWithASCIIString, which raises nothing, PyUnicode_Compare
// of two str names, and the like), PyObject_GC_UnTrack,
// reads that answer without failing (PyException_GetCause, null for no
// cause; _PyType_Lookup, null for no attribute; PyType_GetFlags; PyType_GetSlot
// of a valid slot on the Icon type, a heap type; PyBytes_AsStringAndSize of
// the bytes object that PyUnicode_AsUTF8String made), the current interpreter
// and thread (PyInterpreterState_Get, PyInterpreterState_Main,
// PyInterpreterState_GetID of the current interpreter, PyEval_SaveThread),
// reference counting, PyTuple_Size and PyTuple_GetItem on the keyword-names
// tuple the host passes to a call (a tuple, read within its size), and
// PyObject_GenericSetAttr on an Icon, whose attributes are all read-only, so
// it fails every time and its error is passed on as it is.

#include <cstdint>

#include "capi/python.hpp"

namespace glyphora::capi {

#define GLYPHORA_HOST_SITES(X)      \
    X(PyModule_Create2)             \
    X(PyModule_GetDict)             \
    X(PyObject_GetItem)             \
    X(PyCMethod_New)                \
    X(PyObject_GetAttr)             \
    X(PyObject_SetAttr)             \
    X(PyObject_Str)                 \
    X(PyList_New)                   \
    X(PyList_Append)                \
    X(PyUnicode_FromStringAndSize)  \
    X(PyUnicode_FromKindAndData)    \
    X(PyUnicode_FromFormat)         \
    X(PyUnicode_AsUTF8AndSize)      \
    X(PyUnicode_AsUTF8String)       \
    X(PyLong_FromLong)              \
    X(PyLong_FromUnsignedLong)      \
    X(PyType_FromSpec)              \
    X(PyType_Ready)                 \
    X(PyType_GenericAlloc)          \
    X(PyErr_NewExceptionWithDoc)

enum class Site : std::uint8_t {
#define GLYPHORA_SITE_ENUM(name) name,
    GLYPHORA_HOST_SITES(GLYPHORA_SITE_ENUM)
#undef GLYPHORA_SITE_ENUM
};

#if GLYPHORA_FAULT_INJECTION
// Counts the call and answers whether it is the one chosen to fail; if the
// fault asks for it, the failure's exception is set before returning true.
bool injected_fault(Site site) noexcept;
#else
constexpr bool injected_fault(Site) noexcept { return false; }
#endif

namespace host {

inline PyObject* module_create(PyModuleDef* definition) {
    if (injected_fault(Site::PyModule_Create2)) return nullptr;
#if defined(Py_LIMITED_API)
    return PyModule_Create2(definition, PYTHON_ABI_VERSION);
#else
    return PyModule_Create2(definition, PYTHON_API_VERSION);
#endif
}
inline PyObject* module_get_dict(PyObject* module) {  // borrowed
    if (injected_fault(Site::PyModule_GetDict)) return nullptr;
    return PyModule_GetDict(module);
}
inline PyObject* object_get_item(PyObject* object, PyObject* key) {
    if (injected_fault(Site::PyObject_GetItem)) return nullptr;
    return PyObject_GetItem(object, key);
}
inline PyObject* cmethod_new(PyMethodDef* definition, PyObject* self, PyObject* module) {
    if (injected_fault(Site::PyCMethod_New)) return nullptr;
    return PyCMethod_New(definition, self, module, nullptr);
}
inline PyObject* object_get_attr(PyObject* object, PyObject* name) {
    if (injected_fault(Site::PyObject_GetAttr)) return nullptr;
    return PyObject_GetAttr(object, name);
}
inline int object_set_attr(PyObject* object, PyObject* name, PyObject* value) {
    if (injected_fault(Site::PyObject_SetAttr)) return -1;
    return PyObject_SetAttr(object, name, value);
}
inline PyObject* object_str(PyObject* object) {
    if (injected_fault(Site::PyObject_Str)) return nullptr;
    return PyObject_Str(object);
}
inline PyObject* list_new() {
    if (injected_fault(Site::PyList_New)) return nullptr;
    return PyList_New(0);
}
inline int list_append(PyObject* list, PyObject* item) {
    if (injected_fault(Site::PyList_Append)) return -1;
    return PyList_Append(list, item);
}
inline PyObject* unicode_from_utf8(const char* bytes, Py_ssize_t length) {
    if (injected_fault(Site::PyUnicode_FromStringAndSize)) return nullptr;
    return PyUnicode_FromStringAndSize(bytes, length);
}
// A str whose code points are the bytes, one each (Latin-1). For ASCII text
// this is the same str as the UTF-8 decoding gives, made without decoding:
// PyPy in particular copies it in about two thirds of the time.
inline PyObject* unicode_from_latin1(const char* bytes, Py_ssize_t length) {
    if (injected_fault(Site::PyUnicode_FromKindAndData)) return nullptr;
#if defined(Py_LIMITED_API)
    return PyUnicode_DecodeLatin1(bytes, length, nullptr);  // the Limited API's one-byte constructor
#else
    return PyUnicode_FromKindAndData(PyUnicode_1BYTE_KIND, bytes, length);
#endif
}
template <class... Args>
inline PyObject* unicode_from_format(const char* format, Args... args) {
    if (injected_fault(Site::PyUnicode_FromFormat)) return nullptr;
    return PyUnicode_FromFormat(format, args...);
}
inline const char* unicode_as_utf8(PyObject* text, Py_ssize_t* length) {
    if (injected_fault(Site::PyUnicode_AsUTF8AndSize)) return nullptr;
    return PyUnicode_AsUTF8AndSize(text, length);
}
inline PyObject* unicode_as_utf8_string(PyObject* text) {
    if (injected_fault(Site::PyUnicode_AsUTF8String)) return nullptr;
    return PyUnicode_AsUTF8String(text);
}
inline PyObject* long_from_long(long value) {
    if (injected_fault(Site::PyLong_FromLong)) return nullptr;
    return PyLong_FromLong(value);
}
// An unsigned long holds every 32-bit value on every target, so the
// timestamp needs no wider constructor.
inline PyObject* long_from_unsigned_long(unsigned long value) {
    if (injected_fault(Site::PyLong_FromUnsignedLong)) return nullptr;
    return PyLong_FromUnsignedLong(value);
}
inline PyObject* type_from_spec(PyType_Spec* spec) {
    if (injected_fault(Site::PyType_FromSpec)) return nullptr;
    return PyType_FromSpec(spec);
}
// PyPy only: the Icon type is defined statically there (icon/icon_class.cpp).
inline int type_ready(PyTypeObject* type) {
    if (injected_fault(Site::PyType_Ready)) return -1;
    return PyType_Ready(type);
}
// A new zero-filled instance of `type`, from the host's own allocator rather
// than the type's allocation slot (the Icon type's slot refuses every caller).
inline PyObject* generic_alloc(PyTypeObject* type) {
    if (injected_fault(Site::PyType_GenericAlloc)) return nullptr;
    return PyType_GenericAlloc(type, 0);
}
inline PyObject* new_exception_with_doc(const char* name, const char* doc, PyObject* base) {
    if (injected_fault(Site::PyErr_NewExceptionWithDoc)) return nullptr;
    return PyErr_NewExceptionWithDoc(name, doc, base, nullptr);
}

}  // namespace host
}  // namespace glyphora::capi
