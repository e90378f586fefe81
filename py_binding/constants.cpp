#include "capi/internal_error.hpp"
#include "icon/icon_class.hpp"
#include "py_binding/module.hpp"
#include "py_binding/parts.hpp"

namespace glyphora::py_binding {

capi::Status bind_entries(PyObject* module, std::span<const BindingEntry> entries) {
    for (const BindingEntry& entry : entries) {
        capi::Ref name = capi::make_str(entry.name);
        auto object = icon::new_icon_object(entry.record);
        if (!object) return object.take_error();
        GLYPHORA_CHECK(add_to_module(module, name.get(), object.value().get()));
    }
    return capi::ok();
}

}  // namespace glyphora::py_binding
