#include "py_binding/module.hpp"

#include <pthread.h>

#include <atomic>
#include <optional>
#include <string>

#include "capi/boundary.hpp"
#include "capi/host.hpp"
#include "capi/interpreter_match.hpp"
#include "capi/messages.hpp"
#include "capi/names.hpp"
#include "capi/once_cell.hpp"
#include "capi/ref.hpp"
#include "finder/get_icon.hpp"
#include "icon/icon_class.hpp"
#include "py_binding/parts.hpp"

namespace glyphora::py_binding {
namespace {

using capi::PyError;
using capi::Ref;
using capi::Result;
using capi::Status;

// The module belongs to the main interpreter of the process. A CPython
// sub-interpreter gets no share of it: it would hold the main interpreter's
// objects and, when it ends, clear the module's dictionary under that
// interpreter's feet. The test compares an identity that no other
// interpreter can ever take: the main interpreter's state (an interpreter
// state's address is reused once a sub-interpreter is destroyed, and its id
// 0 is the main one's for the life of the process, where the Limited API
// gives no PyInterpreterState_Main). PyPy runs one interpreter per process.
bool in_main_interpreter() {
#if defined(PYPY_VERSION)
    return true;
#elif defined(Py_LIMITED_API)
    return PyInterpreterState_GetID(PyInterpreterState_Get()) == 0;
#else
    return PyInterpreterState_Get() == PyInterpreterState_Main();
#endif
}

// The module definition and the cell that holds the one module object of the
// process. The cell's strong reference is never released: not even at exit,
// when the interpreter that owns the object is gone.
struct ModuleDefinition {
    PyModuleDef definition;
    capi::OnceCell<PyObject*> module_cell;
};

ModuleDefinition module_definition = {
    .definition =
        {
            .m_base = PyModuleDef_HEAD_INIT,
            .m_name = "glyphora_free_pack",
            .m_doc = "",  // empty text, not absent
            .m_size = 0,
            .m_methods = nullptr,
            .m_slots = nullptr,
            .m_traverse = nullptr,
            .m_clear = nullptr,
            .m_free = nullptr,
        },
    .module_cell = {},
};

// A fork while another thread is inside the module's first import (CPython
// runs Python code there, a gc callback, that lets go of the interpreter
// lock) would leave the child a cell that a thread which does not exist
// there is filling: the child's import would wait for ever, or, on a new
// thread that takes the dead one's id, be refused as a nested import. The
// child's cell starts afresh instead. Registered once per process, before
// the first fill.
void reset_module_cell_in_child() { module_definition.module_cell.reset_in_child(); }

std::atomic<bool> fork_handler_registered{false};

void register_fork_handler() {
    if (fork_handler_registered.exchange(true, std::memory_order_acq_rel)) return;
    pthread_atfork(nullptr, nullptr, reset_module_cell_in_child);
}

// Lets go of the interpreter lock while this thread waits for the module cell.
struct InterpreterLockRelease {
    PyThreadState* state = nullptr;
    void release() { state = PyEval_SaveThread(); }
    void reacquire() { PyEval_RestoreThread(state); }
};

#if defined(PYPY_VERSION)
// PyPy only: its PyModule_Create2 sets no __doc__ from a definition whose doc
// is empty text, so the module would show the doc of the module type itself
// (which help() then prints). The module gets the empty doc that CPython sets.
Status set_empty_doc(PyObject* module) {
    Ref name = capi::make_str("__doc__");
    Ref empty = capi::make_str("");
    if (capi::host::object_set_attr(module, name.get(), empty.get()) < 0) return PyError::fetch();
    return capi::ok();
}
#endif

Result<Ref> create_module() {
    capi::learn_none_counting();
    // Handing an internal error to Python needs its class; it is made here,
    // before anything can need it, and not when memory may have run out.
    GLYPHORA_CHECK(capi::make_internal_error_class());
    Ref module = Ref::steal(capi::host::module_create(&module_definition.definition));
    if (!module) return PyError::fetch();
#if defined(Py_GIL_DISABLED)
    // A free-threaded CPython turns its GIL on for a module that does not
    // say it can do without. This one can: its data is constant, each call
    // makes objects of its own, and what threads share (this module's cell,
    // the Icon type's, the interned names, the internal-error class) is set
    // once through atomics or under a cell's mutex. Said before the body
    // runs, so that no attempt leaves the GIL on.
    if (PyUnstable_Module_SetGIL(module.get(), Py_MOD_GIL_NOT_USED) < 0) return PyError::fetch();
#endif
    GLYPHORA_CHECK(register_module_contents(module.get()));
#if defined(PYPY_VERSION)
    GLYPHORA_CHECK(set_empty_doc(module.get()));  // last, so that the host calls before it are CPython's
#endif
    return module;
}

Result<Ref> module_name(PyObject* module);

#if !defined(PYPY_VERSION)
// CPython hands the entry again to a load of the file under another name
// (importlib.util.spec_from_file_location("pkg.glyphora_free_pack", path)),
// and once the entry gives back the process's one module, importlib writes
// that load's spec and name into it: the program's module then describes a
// module that was never imported (importlib.reload of it fails). PyPy makes
// a module of its own for such a load and never comes here for it.
//
// CPython tells a module creation the full name of the load it is part of
// (a dotted name whose last part is the definition's), and nothing else
// does: a probe module made from a definition of the same name shows it.
// A definition of its own, copied from the module's before the host has
// seen either (the host records in a definition the modules made from it).
PyModuleDef probe_definition = module_definition.definition;

// Nothing, or the ImportError for a load under another name than the one
// `module` has. A load under the definition's own name cannot be told from
// a new import of the module (that reaches here too, and gets the module):
// both go on.
Status refuse_another_name(PyObject* module) {
    Ref probe = Ref::steal(capi::host::module_create(&probe_definition));
    if (!probe) return PyError::fetch();
    auto loading = module_name(probe.get());
    if (!loading) return loading.take_error();
    if (PyUnicode_CompareWithASCIIString(loading.value().get(), probe_definition.m_name) == 0) return capi::ok();
    auto loaded = module_name(module);
    if (!loaded) return loaded.take_error();
    if (PyUnicode_Compare(loading.value().get(), loaded.value().get()) == 0) return capi::ok();
    PyObject* message = capi::host::unicode_from_format(
        "cannot load glyphora_free_pack as '%U': this process has loaded it as '%U', and it is one module "
        "per process",
        loading.value().get(), loaded.value().get());
    if (message == nullptr) return PyError::fetch();
    return PyError::make(PyExc_ImportError, Ref::steal(message));
}
#endif

Result<Ref> make_module() {
    // Decided before anything is made or recorded, so that a refused import
    // leaves no trace and the main interpreter can import afterwards.
    if (!in_main_interpreter()) {
        return PyError::make(PyExc_ImportError,
                             "glyphora_free_pack cannot be imported in this interpreter: it belongs to "
                             "the main interpreter of the process and does not support sub-interpreters");
    }
    if (PyObject* const* stored = module_definition.module_cell.get()) {
#if !defined(PYPY_VERSION)
        GLYPHORA_CHECK(refuse_another_name(*stored));
#endif
        return Ref::borrow(*stored);
    }
    // Python code that runs while this thread fills the cell (a gc callback,
    // a __del__, a weakref callback) may import the module again; waiting
    // for the cell would wait for this very thread. That nested import fails
    // at once and the outer one goes on.
    if (module_definition.module_cell.filling_on_this_thread()) {
        return PyError::make(PyExc_ImportError,
                             "cannot import glyphora_free_pack while this thread is initialising it "
                             "(an import from code that runs during its first import)");
    }
    register_fork_handler();
    std::optional<PyError> failure;
    InterpreterLockRelease lock;
    PyObject* const* stored = module_definition.module_cell.get_or_init(lock, [&]() -> std::optional<PyObject*> {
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
    if (!PyUnicode_Check(name.get())) return capi::conversion_error(name.get(), capi::messages::str_target);
    return name;
}

Result<Ref> make_get_icon_function(PyObject* module) {
    auto name = module_name(module);
    if (!name) return name.take_error();
    Ref function = Ref::steal(capi::host::cmethod_new(finder::get_icon_method(), module, name.value().get()));
    if (!function) return PyError::fetch();
    return function;
}

// Renders a host error, already fetched, for the __all__ message: its type's
// name and str() of the exception, or the type's name alone when str() fails.
// Reading the type's name may raise what must not be worded around (an
// interrupt, MemoryError): that error is returned in place of the text.
Result<std::string> describe(PyError& error) {
    Ref text = Ref::steal(capi::host::object_str(error.value()));
    const std::optional<std::string> message = capi::utf8_text(text.get());
    auto name = capi::type_qualname(reinterpret_cast<PyTypeObject*>(error.type()));
    if (!name) return name.take_error();
    std::string rendered = std::move(name).value();
    if (message) rendered += ": " + *message;
    return rendered;
}

// The module's __all__ list (a new reference), created when missing; a
// TypeError when __all__ is there but is no list.
Result<Ref> module_all_list(PyObject* module) {
    PyObject* all_name = capi::name_all.get();
    Ref all = Ref::steal(capi::host::object_get_attr(module, all_name));
    if (all) {
        if (PyList_Check(all.get())) return all;
        return capi::conversion_error(all.get(), capi::messages::list_target);
    }
    PyError error = PyError::fetch();
    if (!error.matches(PyExc_AttributeError)) return error;
    Ref list = capi::must_succeed(capi::host::list_new());
    if (capi::host::object_set_attr(module, all_name, list.get()) < 0) return PyError::fetch();
    return list;
}

}  // namespace

Status add_to_module(PyObject* module, PyObject* name, PyObject* value) {
    auto all = module_all_list(module);
    if (!all) return all.take_error();
    if (capi::host::list_append(all.value().get(), name) < 0) {
        PyError error = PyError::fetch();
        auto rendered = describe(error);
        if (!rendered) return rendered.take_error();
        capi::raise_internal_error("could not append __name__ to __all__: " + rendered.value());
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
    if (!PyUnicode_Check(name.get())) return capi::conversion_error(name.get(), capi::messages::str_target);
    return add_to_module(module, name.get(), function.get());
}

Status register_module_contents(PyObject* module) {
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
    // Before anything reads or writes an object: on an interpreter this
    // build was not made for, every object's layout may differ.
    if (!glyphora::capi::interpreter_matches_build()) return nullptr;
    return glyphora::capi::boundary([] { return glyphora::py_binding::make_module(); });
}
