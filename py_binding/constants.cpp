/*
 * Turns a generated part's packed entries into module constants: each gets its constant name as a
 * str and a fresh Icon object, and is listed in __all__.
 */
#include "capi/internal_error.hpp"
#include "icon/icon_class.hpp"
#include "py_binding/constants.hpp"
#include "py_binding/module.hpp"

namespace glyphora::py_binding {

capi::Status bind_entries(PyObject* module, std::span<const icon::PackedIcon> entries) {
    for (const icon::PackedIcon& entry : entries) {
        capi::Ref name = capi::make_str(icon::constant_name(entry));
        auto object = icon::new_icon_object(entry);
        // A failure here leaves every earlier entry registered on the module; nothing here removes
        // them.
        if (!object) return object.take_error();
        GLYPHORA_CHECK(add_to_module(module, name.get(), object.value().get()));
    }
    return capi::ok();
}

}  // namespace glyphora::py_binding
