#include "py_binding/module.hpp"

#include <optional>
#include <string>

#include "capi/boundary.hpp"
#include "capi/host.hpp"
#include "capi/names.hpp"
#include "capi/once_cell.hpp"
#include "finder/get_icon.hpp"
#include "icon/icon_class.hpp"
#include "py_binding/parts.hpp"

namespace glyphora::py_binding {
namespace {

using capi::PyError;
using capi::Ref;
using capi::Result;
using capi::Status;

// The module definition and the cell that holds the one module object of the
// process. The cell's strong reference is never released: not even at exit,
// when the interpreter that owns the object is gone.
struct ModuleDefinition {
    Status (*body)(PyObject* module);
    PyModuleDef definition;
    capi::OnceCell<PyObject*> module_cell;
};

ModuleDefinition MODULE_DEF = {
    glyphora_free_pack,
    {
        PyModuleDef_HEAD_INIT,
        "glyphora_free_pack",
        "",
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    },
    {},
};

// Lets go of the interpreter lock while this thread waits for the module cell.
struct InterpreterLockRelease {
    PyThreadState* state = nullptr;
    void release() { state = PyEval_SaveThread(); }
    void reacquire() { PyEval_RestoreThread(state); }
};

Result<Ref> create_module() {
    Ref module = Ref::steal(capi::host::module_create(&MODULE_DEF.definition));
    if (!module) return PyError::fetch();
    GLYPHORA_CHECK(MODULE_DEF.body(module.get()));
    return module;
}

Result<Ref> make_module() {
    if (PyObject* const* stored = MODULE_DEF.module_cell.get()) return Ref::borrow(*stored);
    std::optional<PyError> failure;
    InterpreterLockRelease lock;
    PyObject* const* stored = MODULE_DEF.module_cell.get_or_init(lock, [&]() -> std::optional<PyObject*> {
        auto module = create_module();
        if (!module) {
            failure.emplace(module.take_error());
            return std::nullopt;
        }
        return std::move(module).value().release();
    });
    if (stored == nullptr) return std::move(*failure);
    return Ref::borrow(*stored);
}

// The module's name, from its dictionary.
Result<Ref> module_name(PyObject* module) {
    PyObject* dict = capi::must_succeed_borrowed(capi::host::module_get_dict(module));
    Ref name = Ref::steal(capi::host::object_get_item(dict, capi::name_name.get()));
    if (!name) {
        PyError error = PyError::fetch();
        if (error.matches(PyExc_KeyError)) return PyError::make(PyExc_AttributeError, "__name__");
        return error;
    }
    if (!PyUnicode_Check(name.get())) return capi::conversion_error(name.get(), "PyString");
    return name;
}

Result<Ref> make_get_icon_function(PyObject* module) {
    auto name = module_name(module);
    if (!name) return name.take_error();
    Ref function = Ref::steal(capi::host::cmethod_new(finder::get_icon_method(), module, name.value().get()));
    if (!function) return PyError::fetch();
    return function;
}

// Renders a pending host error for the __all__ message: str() of the
// exception, or its type's name when that fails.
std::string describe(PyError& error) {
    Ref text = Ref::steal(capi::host::object_str(error.value()));
    const std::optional<std::string> message = capi::utf8_text(text.get());
    std::string rendered = capi::type_qualname(reinterpret_cast<PyTypeObject*>(error.type()));
    if (message) rendered += ": " + *message;
    return rendered;
}

}  // namespace

Result<Ref> module_all_list(PyObject* module) {
    PyObject* all_name = capi::name_all.get();
    Ref all = Ref::steal(capi::host::object_get_attr(module, all_name));
    if (all) {
        if (PyList_Check(all.get())) return all;
        return capi::conversion_error(all.get(), "PyList");
    }
    PyError error = PyError::fetch();
    if (!error.matches(PyExc_AttributeError)) return error;
    Ref list = capi::must_succeed(capi::host::list_new());
    if (capi::host::object_set_attr(module, all_name, list.get()) < 0) return PyError::fetch();
    return list;
}

Status add_to_module(PyObject* module, PyObject* name, PyObject* value) {
    auto all = module_all_list(module);
    if (!all) return all.take_error();
    if (capi::host::list_append(all.value().get(), name) < 0) {
        PyError error = PyError::fetch();
        capi::raise_internal_error("could not append __name__ to __all__: " + describe(error));
    }
    if (capi::host::object_set_attr(module, name, value) < 0) return PyError::fetch();
    return capi::ok();
}

Status add_to_module(PyObject* module, std::string_view name, PyObject* value) {
    Ref name_text = capi::make_str(name);
    return add_to_module(module, name_text.get(), value);
}

Status add_function_to_module(PyObject* module, Ref function) {
    Ref name = Ref::steal(capi::host::object_get_attr(function.get(), capi::name_name.get()));
    if (!name) return PyError::fetch();
    if (!PyUnicode_Check(name.get())) return capi::conversion_error(name.get(), "PyString");
    return add_to_module(module, name.get(), function.get());
}

Status glyphora_free_pack(PyObject* module) {
    auto function = make_get_icon_function(module);
    if (!function) return function.take_error();
    GLYPHORA_CHECK(add_function_to_module(module, std::move(function).value()));

    auto type = icon::icon_type();
    if (!type) return type.take_error();
    GLYPHORA_CHECK(add_to_module(module, "Icon", type.value()));

    GLYPHORA_CHECK(bind_all_parts(module));
    return capi::ok();
}

}  // namespace glyphora::py_binding

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_glyphora_free_pack() {
    return glyphora::capi::boundary([] { return glyphora::py_binding::make_module(); });
}
