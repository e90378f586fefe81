// glyphora_bench_floor: the least native work that each operation of
// glyphora_free_pack has to do, for the benchmark to hold the module against.
// Nothing here is part of the product.
//
//   none(slug)   the get_icon calling convention (fast call with keywords),
//                the str argument's UTF-8 read in place, None returned: the
//                floor of a get_icon miss.
//   alloc(slug)  the same, but returns a new instance of a heap type of the
//                Icon object's size: the floor of a get_icon hit.
//   text(bytes)  an object holding a copy of the bytes, whose attributes
//                make a new str of them on each read, each through another
//                host constructor (utf8, latin1, decode_latin1, ascii): the
//                fastest of them is the floor of an Icon attribute read.

#include <cstdlib>
#include <cstring>

#include "capi/python.hpp"
#include "icon/icon.hpp"

namespace {

// Shaped like the Icon instance: the object header and one record.
struct Trivial {
    PyObject_HEAD
    glyphora::icon::Icon record;
};

PyObject* trivial_type = nullptr;

void trivial_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot trivial_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(trivial_dealloc)},
    {0, nullptr},
};
PyType_Spec trivial_spec = {"glyphora_bench_floor.Trivial", static_cast<int>(sizeof(Trivial)), 0, 0,
                            trivial_slots};

// One positional str argument, read as UTF-8 in place; false with an
// exception set otherwise.
bool read_argument(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (nargs != 1 || kwnames != nullptr) {
        PyErr_SetString(PyExc_TypeError, "takes exactly one positional argument");
        return false;
    }
    if (!PyUnicode_Check(args[0])) {
        PyErr_SetString(PyExc_TypeError, "argument must be str");
        return false;
    }
    Py_ssize_t length = 0;
    const char* bytes = PyUnicode_AsUTF8AndSize(args[0], &length);
    if (bytes == nullptr) return false;
    // Touch the bytes as a lookup would, so that reading them is not elided.
    asm volatile("" : : "r"(bytes), "r"(length) : "memory");
    return true;
}

PyObject* floor_none(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (!read_argument(args, nargs, kwnames)) return nullptr;
    Py_INCREF(Py_None);
    return Py_None;
}

PyObject* floor_alloc(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (!read_argument(args, nargs, kwnames)) return nullptr;
    auto* type = reinterpret_cast<PyTypeObject*>(trivial_type);
    allocfunc alloc = type->tp_alloc ? type->tp_alloc : PyType_GenericAlloc;
    return alloc(type, 0);
}

// The text holder: a private copy of some bytes.
struct Text {
    PyObject_HEAD
    char* bytes;
    Py_ssize_t length;
};

PyObject* text_type = nullptr;

void text_dealloc(PyObject* self) {
    std::free(reinterpret_cast<Text*>(self)->bytes);
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

enum Constructor : int { utf8, latin1, decode_latin1, ascii };

PyObject* text_get(PyObject* self, void* closure) {
    const Text* text = reinterpret_cast<Text*>(self);
    switch (static_cast<Constructor>(reinterpret_cast<std::intptr_t>(closure))) {
    case utf8: return PyUnicode_FromStringAndSize(text->bytes, text->length);
    case latin1: return PyUnicode_FromKindAndData(PyUnicode_1BYTE_KIND, text->bytes, text->length);
    case decode_latin1: return PyUnicode_DecodeLatin1(text->bytes, text->length, nullptr);
    case ascii: return PyUnicode_DecodeASCII(text->bytes, text->length, nullptr);
    }
    return nullptr;
}

void* constructor(Constructor which) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(which)); }

PyGetSetDef text_attributes[] = {
    {"utf8", text_get, nullptr, "PyUnicode_FromStringAndSize", constructor(utf8)},
    {"latin1", text_get, nullptr, "PyUnicode_FromKindAndData, one byte per character", constructor(latin1)},
    {"decode_latin1", text_get, nullptr, "PyUnicode_DecodeLatin1", constructor(decode_latin1)},
    {"ascii", text_get, nullptr, "PyUnicode_DecodeASCII", constructor(ascii)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot text_slots[] = {
    {Py_tp_getset, text_attributes},
    {Py_tp_dealloc, reinterpret_cast<void*>(text_dealloc)},
    {0, nullptr},
};
PyType_Spec text_spec = {"glyphora_bench_floor.Text", static_cast<int>(sizeof(Text)), 0, 0, text_slots};

PyObject* make_text(PyObject*, PyObject* data) {
    char* buffer = nullptr;
    Py_ssize_t length = 0;
    if (PyBytes_AsStringAndSize(data, &buffer, &length) < 0) return nullptr;
    auto* type = reinterpret_cast<PyTypeObject*>(text_type);
    allocfunc alloc = type->tp_alloc ? type->tp_alloc : PyType_GenericAlloc;
    PyObject* object = alloc(type, 0);
    if (object == nullptr) return nullptr;
    auto* text = reinterpret_cast<Text*>(object);
    text->bytes = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
    if (text->bytes == nullptr) {
        Py_DECREF(object);
        return PyErr_NoMemory();
    }
    std::memcpy(text->bytes, buffer, static_cast<std::size_t>(length));
    text->length = length;
    return object;
}

PyMethodDef methods[] = {
    {"none", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(floor_none)),
     METH_FASTCALL | METH_KEYWORDS, "none(slug)\n--\n\n"},
    {"alloc", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(floor_alloc)),
     METH_FASTCALL | METH_KEYWORDS, "alloc(slug)\n--\n\n"},
    {"text", make_text, METH_O, "text(data)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef definition = {PyModuleDef_HEAD_INIT, "glyphora_bench_floor", nullptr, -1, methods,
                          nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_glyphora_bench_floor() {
    if (trivial_type == nullptr) trivial_type = PyType_FromSpec(&trivial_spec);
    if (trivial_type == nullptr) return nullptr;
    if (text_type == nullptr) text_type = PyType_FromSpec(&text_spec);
    if (text_type == nullptr) return nullptr;
    return PyModule_Create(&definition);
}
