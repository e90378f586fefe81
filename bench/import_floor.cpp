// glyphora_bench_import_floor: the least work that importing
// glyphora_free_pack has to do, for the import benchmark to hold the module
// against. Nothing here is part of the product.
//
// Its initialisation makes one heap type of the Icon object's size and then,
// for every constant of the catalogue in catalogue order, what each
// registration must do: a str of the constant's name, a new instance,
// __all__ fetched and the name appended to it, the attribute set. The names
// are read from the module's own generated name text, through the lookup
// parts' entries, so both read the same bytes; the instances are left as
// allocated (the module copies a record into each).

#include "capi/python.hpp"
#include "finder/parts.hpp"
#include "icon/packed_icon.hpp"

namespace {

struct Trivial {
    PyObject_HEAD
    glyphora::icon::Icon record;
};

void trivial_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot trivial_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(trivial_dealloc)},
    {0, nullptr},
};
PyType_Spec trivial_spec = {"glyphora_bench_import_floor.Trivial", static_cast<int>(sizeof(Trivial)), 0, 0,
                            trivial_slots};

PyModuleDef definition = {PyModuleDef_HEAD_INIT, "glyphora_bench_import_floor", nullptr, -1, nullptr,
                          nullptr, nullptr, nullptr, nullptr};

// One registration; false with an exception set.
bool add(PyObject* module, PyObject* all_name, PyObject* name, PyObject* value) {
    PyObject* all = PyObject_GetAttr(module, all_name);
    if (all == nullptr) return false;
    const int appended = PyList_Append(all, name);
    Py_DECREF(all);
    return appended == 0 && PyObject_SetAttr(module, name, value) == 0;
}

bool bind_all(PyObject* module, PyTypeObject* type) {
    PyObject* all_name = PyUnicode_InternFromString("__all__");
    if (all_name == nullptr) return false;
    PyObject* all = PyList_New(0);
    bool ok = all != nullptr && PyObject_SetAttr(module, all_name, all) == 0;
    Py_XDECREF(all);
    const allocfunc alloc = type->tp_alloc ? type->tp_alloc : PyType_GenericAlloc;
    for (const auto& entries : glyphora::finder::find_entries) {
        for (const glyphora::icon::PackedIcon& entry : entries) {
            if (!ok) break;
            const std::string_view text = glyphora::icon::constant_name(entry);
            PyObject* name = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
            PyObject* object = name != nullptr ? alloc(type, 0) : nullptr;
            ok = object != nullptr && add(module, all_name, name, object);
            Py_XDECREF(object);
            Py_XDECREF(name);
        }
    }
    Py_DECREF(all_name);
    return ok;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_glyphora_bench_import_floor() {
    PyObject* type = PyType_FromSpec(&trivial_spec);
    if (type == nullptr) return nullptr;
    PyObject* module = PyModule_Create(&definition);
    if (module != nullptr && !bind_all(module, reinterpret_cast<PyTypeObject*>(type))) Py_CLEAR(module);
    // The module's instances hold references to the type.
    Py_DECREF(type);
    return module;
}
