# The interpreter the extension is built for, and what the build needs to know
# of it: the directory of its C-API headers and the file name suffix under
# which it imports an extension module. Both are asked of that interpreter
# (its sysconfig), never assumed:
#   - a native build finds it with FindPython; Python_EXECUTABLE picks one
#     (a venv's or PyPy's python works as well as the system's);
#   - a cross build cannot run the target's interpreter directly, so
#     GLYPHORA_TARGET_PYTHON names a command that runs it (for an ARM
#     target scripts/emulated-python MACHINE FOLDER, which runs it under
#     qemu).
# Sets GLYPHORA_PYTHON_INCLUDE_DIR and GLYPHORA_EXTENSION_SUFFIX (empty when
# GLYPHORA_EXTENSION is off), and GLYPHORA_MODULE_SUFFIX, the module's own:
# the interpreter's suffix, or ".abi3.so" for a CPython build for the
# Limited API (GLYPHORA_LIMITED_API, e.g. 0x030A0000 for 3.10 and later).

option(GLYPHORA_EXTENSION "Build the Python extension module" ON)
set(GLYPHORA_TARGET_PYTHON "" CACHE STRING
    "Cross builds: command that runs the target interpreter (e.g. an emulator launcher)")

set(GLYPHORA_LIMITED_API "" CACHE STRING
    "CPython builds: the Limited API version the module is built for (e.g. 0x030A0000), or empty")

set(GLYPHORA_PYTHON_INCLUDE_DIR "")
set(GLYPHORA_EXTENSION_SUFFIX "")
set(GLYPHORA_MODULE_SUFFIX "")
if(NOT GLYPHORA_EXTENSION)
  return()
endif()

if(GLYPHORA_TARGET_PYTHON)
  separate_arguments(_glyphora_python UNIX_COMMAND "${GLYPHORA_TARGET_PYTHON}")
elseif(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "A cross build cannot run the target's interpreter: set GLYPHORA_TARGET_PYTHON "
                      "to a command that runs it (or GLYPHORA_EXTENSION=OFF)")
else()
  find_package(Python 3.9 REQUIRED COMPONENTS Interpreter Development.Module)
  set(_glyphora_python "${Python_EXECUTABLE}")
endif()

# Asking an emulated interpreter takes seconds, so the answer is kept in the
# cache and asked again only when the command changes.
if(NOT "${_glyphora_python}" STREQUAL "${_GLYPHORA_ASKED_PYTHON}")
  execute_process(
    COMMAND ${_glyphora_python} -c
      "import sys, sysconfig; print(sys.implementation.name, sysconfig.get_paths()['include'], sysconfig.get_config_var('EXT_SUFFIX'), sep='\\n')"
    OUTPUT_VARIABLE _glyphora_answer ERROR_VARIABLE _glyphora_error RESULT_VARIABLE _glyphora_status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _glyphora_status EQUAL 0)
    message(FATAL_ERROR "Could not ask the interpreter '${_glyphora_python}' for its facts "
                        "(${_glyphora_status}): ${_glyphora_error}")
  endif()
  string(REPLACE "\n" ";" _glyphora_answer "${_glyphora_answer}")
  list(LENGTH _glyphora_answer _glyphora_lines)
  if(NOT _glyphora_lines EQUAL 3)
    message(FATAL_ERROR "The interpreter '${_glyphora_python}' gave no include directory and suffix: ${_glyphora_answer}")
  endif()
  list(GET _glyphora_answer 0 _implementation)
  list(GET _glyphora_answer 1 _include)
  list(GET _glyphora_answer 2 _suffix)
  if(NOT EXISTS "${_include}/Python.h")
    message(FATAL_ERROR "The interpreter '${_glyphora_python}' (${_implementation}) names ${_include} as its "
                        "C-API headers, but there is no Python.h: install its development package")
  endif()
  if(NOT _suffix MATCHES "^\\.[A-Za-z0-9_.-]+\\.so$")
    message(FATAL_ERROR "The interpreter '${_glyphora_python}' gave '${_suffix}' as its extension suffix")
  endif()
  set(_GLYPHORA_ASKED_PYTHON "${_glyphora_python}" CACHE INTERNAL "The interpreter asked")
  set(_GLYPHORA_ASKED_INCLUDE "${_include}" CACHE INTERNAL "Its C-API headers")
  set(_GLYPHORA_ASKED_SUFFIX "${_suffix}" CACHE INTERNAL "Its extension suffix")
  message(STATUS "Extension for ${_implementation} (${_glyphora_python}): headers ${_include}, suffix ${_suffix}")
endif()
set(GLYPHORA_PYTHON_INCLUDE_DIR "${_GLYPHORA_ASKED_INCLUDE}")
set(GLYPHORA_EXTENSION_SUFFIX "${_GLYPHORA_ASKED_SUFFIX}")
set(GLYPHORA_MODULE_SUFFIX "${GLYPHORA_EXTENSION_SUFFIX}")
if(GLYPHORA_LIMITED_API)
  if(NOT GLYPHORA_LIMITED_API MATCHES "^0x03[0-9A-Fa-f]+$" OR NOT GLYPHORA_EXTENSION_SUFFIX MATCHES "^\\.cpython-")
    message(FATAL_ERROR "GLYPHORA_LIMITED_API='${GLYPHORA_LIMITED_API}': a Limited API build needs CPython "
                        "(this interpreter's suffix is ${GLYPHORA_EXTENSION_SUFFIX}) and a version such as 0x030A0000")
  endif()
  set(GLYPHORA_MODULE_SUFFIX ".abi3.so")
endif()
