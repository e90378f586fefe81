#pragma once
// The module function get_icon(slug): a new Icon for the icon whose lookup key
// ("family/slug") equals the argument, or None.

#include "capi/python.hpp"

namespace glyphora::finder {

// The method definition from which the module makes its get_icon function.
// It lives for the rest of the process.
PyMethodDef* get_icon_method();

}  // namespace glyphora::finder
