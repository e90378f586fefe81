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

// The same, for a function that hands it to the host at once: the new
// reference, or null with the exception set, as the boundary
// (capi/boundary.hpp) gives them. Once the type exists, its usual way is
// the allocation and the unpacking alone, with no Result passed back.
PyObject* new_icon_for_host(const PackedIcon& entry) noexcept;

}  // namespace glyphora::icon
