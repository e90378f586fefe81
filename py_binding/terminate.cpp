// The module links its own copy of the C++ runtime (-static-libstdc++), and
// with it the runtime's terminate handler. The default one prints the type
// of an uncaught exception through the runtime's demangler: some 40 KB of
// code and tables and over two hundred load-time relocations in every
// process, for a report that the module never needs. Defining the handler
// here keeps the runtime's default out of the link. It is the module's own
// copy, so the interpreter's handler is not touched.
//
// Entry points catch everything (capi/boundary.hpp), so this runs only if a
// C++ exception escapes a noexcept function elsewhere; it then ends the
// process as the boundary does.

#include <exception>

#include "capi/boundary.hpp"

namespace __cxxabiv1 {

std::terminate_handler __terminate_handler = [] { glyphora::capi::panic_at_boundary(); };

}  // namespace __cxxabiv1
