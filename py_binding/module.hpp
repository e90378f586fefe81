#pragma once
// Registration of values on the module, each listed in the module's __all__.

#include <string_view>

#include "capi/python.hpp"
#include "capi/status.hpp"

namespace glyphora::py_binding {

// Lists `name` in __all__, then makes `value` the module attribute `name`.
capi::Status add_to_module(PyObject* module, PyObject* name, PyObject* value);
capi::Status add_to_module(PyObject* module, std::string_view name, PyObject* value);

// add_to_module under the function object's own __name__.
capi::Status add_function_to_module(PyObject* module, capi::Ref function);

// The module body: registers get_icon, Icon and every icon constant, in that
// order, on a freshly created module.
capi::Status register_module_contents(PyObject* module);

}  // namespace glyphora::py_binding
