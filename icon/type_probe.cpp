// Test build only: lets tests read the Icon type's reference count through
// ctypes on interpreters that have no sys.getrefcount, so that they can check
// that making and dropping instances leaves the count where it was.

#include "icon/icon_class.hpp"

extern "C" __attribute__((visibility("default"))) long glyphora_probe_icon_type_refcount(void) {
    auto type = glyphora::icon::icon_type();
    if (!type) {
        type.take_error();
        return -1;
    }
    return static_cast<long>(Py_REFCNT(type.value()));
}
