#pragma once
// What every generated binding part does with its entries.

#include <span>

#include "capi/python.hpp"
#include "capi/status.hpp"
#include "icon/packed_icon.hpp"

namespace glyphora::py_binding {

// Registers every entry on the module in order: a str of its constant name,
// a new Icon object of its record, add_to_module. Stops at the first error
// and returns it.
capi::Status bind_entries(PyObject* module, std::span<const icon::PackedIcon> entries);

}  // namespace glyphora::py_binding
