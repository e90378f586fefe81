#pragma once
// The Python class Icon: an immutable wrapper around one icon record.

#include "capi/python.hpp"
#include "capi/ref.hpp"
#include "capi/status.hpp"
#include "icon/icon.hpp"
#include "icon/packed_icon.hpp"

namespace glyphora::icon {

// The Icon type object, created on first use and kept for the life of the
// process (a borrowed reference), or the error of its creation.
capi::Result<PyObject*> icon_type();

// A new Icon object holding the record of `entry`, unpacked straight into
// the object.
capi::Result<capi::Ref> new_icon_object(const PackedIcon& entry);

}  // namespace glyphora::icon
