#pragma once
// Whether the running interpreter is one this build of the module was made
// for. The host loads whatever file its import finds under a name it
// accepts, and CPython accepts more than a build can serve: a free-threaded
// CPython still takes the abi3 suffix, and a file loaded by path
// (importlib.util.spec_from_file_location) is loaded whatever it was built
// for. A free-threaded interpreter lays out the object header otherwise
// (and so every object, type and module definition), so the module must
// know before it reads or writes any of them: the check reads only
// interpreter facts that plain calls give, and touches no object's fields.

namespace glyphora::capi {

// Nothing when the interpreter is one this build serves; else sets an
// ImportError that names the build and the wheel that serves this
// interpreter, and returns false. Runs first, before any other host call
// of the module's first import.
bool interpreter_matches_build() noexcept;

}  // namespace glyphora::capi
