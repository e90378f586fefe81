#pragma once
// The eleven generated binding parts. Part N holds the constant names and
// records of catalogue entries 200*N to 200*N+199, in catalogue order, and
// registers them as module constants.

#include <span>
#include <string_view>

#include "capi/python.hpp"
#include "capi/status.hpp"
#include "icon/icon.hpp"

namespace glyphora::py_binding {

struct BindingEntry {
    std::string_view name;  // constant name, e.g. SOLID_0
    icon::Icon record;
};

// Registers every entry on the module in order: a name string, a new Icon
// object, add_to_module. Stops at the first error and returns it.
capi::Status bind_entries(PyObject* module, std::span<const BindingEntry> entries);

capi::Status bind_part_0(PyObject* module);
capi::Status bind_part_1(PyObject* module);
capi::Status bind_part_2(PyObject* module);
capi::Status bind_part_3(PyObject* module);
capi::Status bind_part_4(PyObject* module);
capi::Status bind_part_5(PyObject* module);
capi::Status bind_part_6(PyObject* module);
capi::Status bind_part_7(PyObject* module);
capi::Status bind_part_8(PyObject* module);
capi::Status bind_part_9(PyObject* module);
capi::Status bind_part_10(PyObject* module);

}  // namespace glyphora::py_binding
