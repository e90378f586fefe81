#pragma once
// The Python class Icon: an immutable wrapper around one icon record.

#include "capi/python.hpp"
#include "capi/ref.hpp"
#include "capi/status.hpp"
#include "icon/icon.hpp"

namespace glyphora::icon {

// The Icon type object, created on first use and kept for the life of the
// process (a borrowed reference), or the error of its creation.
capi::Result<PyObject*> icon_type();

// A new Icon object holding a copy of `record`.
capi::Result<capi::Ref> new_icon_object(const Icon& record);

}  // namespace glyphora::icon
