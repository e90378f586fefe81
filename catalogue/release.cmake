# The release's figures, read from catalogue/release.json with CMake's JSON
# parser. Included by the catalogue's build (for the number of parts, and so
# the list of generated files) and by the generator's (which writes them
# into catalogue_gen/release.hpp for its check and for the native tests).
#
# Provides GLYPHORA_RELEASE_JSON (the text of the file), GLYPHORA_RELEASE_PARTS
# (the number of parts) and glyphora_write_release_header(OUTPUT).

set(GLYPHORA_RELEASE_FILE "${CMAKE_CURRENT_LIST_DIR}/release.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${GLYPHORA_RELEASE_FILE}")
file(READ "${GLYPHORA_RELEASE_FILE}" GLYPHORA_RELEASE_JSON)
# The per-family lists hold one figure per family: solid, regular, brands.
set(_release_families 3)

# Stops the configure with "FILE: error: KEY: MESSAGE", KEY being the path
# to the value (parts[3].first), so that a broken file is never read as a
# figure of its own (CMake's own message names neither the file nor the key).
function(_release_fail message)
  set(key "")
  foreach(step IN LISTS ARGN)
    if(step MATCHES "^[0-9]+$")
      string(APPEND key "[${step}]")
    elseif(key STREQUAL "")
      set(key "${step}")
    else()
      string(APPEND key ".${step}")
    endif()
  endforeach()
  if(NOT key STREQUAL "")
    set(message "${key}: ${message}")
  endif()
  message(FATAL_ERROR "${GLYPHORA_RELEASE_FILE}: error: ${message}")
endfunction()

# `out` set to the JSON value at the path given after `kind`, which it must
# be: NUMBER (a whole number, 0 or more, as every figure is), STRING (text
# that a C++ literal holds as it stands: it goes into the generated header
# unescaped), ARRAY or OBJECT.
function(_release_get out kind)
  set(path "")
  foreach(step IN LISTS ARGN)
    string(JSON found ERROR_VARIABLE error TYPE "${GLYPHORA_RELEASE_JSON}" ${path} ${step})
    if(error)
      string(JSON parent TYPE "${GLYPHORA_RELEASE_JSON}" ${path})
      if(parent STREQUAL "OBJECT" OR parent STREQUAL "ARRAY")
        _release_fail("missing" ${path} ${step})
      elseif(step MATCHES "^[0-9]+$")
        _release_fail("a list is expected, not a value of type ${parent}" ${path})
      endif()
      _release_fail("an object is expected, not a value of type ${parent}" ${path})
    endif()
    list(APPEND path ${step})
  endforeach()
  if(path STREQUAL "")
    string(JSON found TYPE "${GLYPHORA_RELEASE_JSON}")
  endif()
  if(kind STREQUAL "NUMBER")
    set(wanted "a whole number")
  elseif(kind STREQUAL "STRING")
    set(wanted "a text")
  elseif(kind STREQUAL "ARRAY")
    set(wanted "a list")
  else()
    set(wanted "an object")
  endif()
  if(NOT found STREQUAL kind)
    _release_fail("${wanted} is expected, not a value of type ${found}" ${ARGN})
  endif()
  string(JSON value GET "${GLYPHORA_RELEASE_JSON}" ${ARGN})
  if(kind STREQUAL "NUMBER" AND NOT value MATCHES "^[0-9]+$")
    _release_fail("${wanted} is expected, not ${value}" ${ARGN})
  endif()
  if(kind STREQUAL "STRING" AND (value MATCHES "[\"\\\\]" OR NOT value MATCHES "^[ -~]*$"))
    _release_fail("text that a C++ literal cannot hold as it is: ${value}" ${ARGN})
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# `out` set to the indices 0, 1, ... of the JSON list at the path, which
# must have `length` items (any number when `length` is empty).
function(_release_indices out length)
  _release_get(items ARRAY ${ARGN})
  string(JSON count LENGTH "${GLYPHORA_RELEASE_JSON}" ${ARGN})
  if(NOT length STREQUAL "" AND NOT count EQUAL length)
    _release_fail("a list of ${length} is expected, not of ${count}" ${ARGN})
  endif()
  set(indices "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last})
      list(APPEND indices ${i})
    endforeach()
  endif()
  set(${out} ${indices} PARENT_SCOPE)
endfunction()

# The items of the JSON list at the path, of `kind` (NUMBER or STRING),
# joined by ", " (texts in quotes); the list must have `length` items.
function(_release_join out kind length)
  _release_indices(indices "${length}" ${ARGN})
  set(items "")
  foreach(i IN LISTS indices)
    _release_get(item ${kind} ${ARGN} ${i})
    if(kind STREQUAL "STRING")
      set(item "\"${item}\"")
    endif()
    list(APPEND items "${item}")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# `out` set to the rows of the JSON list of objects at `path`, one C++
# initialiser a line ("    {a, b, c},"), and `count_out` to their number.
# Each field after the path names a member: `name` a number, `{name` a list
# of one number per family, `"name` a text.
function(_release_rows out count_out path)
  _release_indices(indices "" ${path})
  set(rows "")
  foreach(i IN LISTS indices)
    set(values "")
    foreach(field IN LISTS ARGN)
      string(SUBSTRING "${field}" 0 1 kind)
      if(kind STREQUAL "{" OR kind STREQUAL "\"")
        string(SUBSTRING "${field}" 1 -1 field)
      endif()
      if(kind STREQUAL "{")
        _release_join(value NUMBER ${_release_families} ${path} ${i} ${field})
        set(value "{${value}}")
      elseif(kind STREQUAL "\"")
        _release_get(value STRING ${path} ${i} ${field})
        set(value "\"${value}\"")
      else()
        _release_get(value NUMBER ${path} ${i} ${field})
      endif()
      list(APPEND values "${value}")
    endforeach()
    list(JOIN values ", " joined)
    string(APPEND rows "    {${joined}},\n")
  endforeach()
  list(LENGTH indices count)
  set(${out} "${rows}" PARENT_SCOPE)
  set(${count_out} ${count} PARENT_SCOPE)
endfunction()

string(JSON _release_top ERROR_VARIABLE _release_error TYPE "${GLYPHORA_RELEASE_JSON}")
if(_release_error)
  _release_fail("not JSON: ${_release_error}")
endif()
_release_get(_release_top OBJECT)
# The number of parts; the catalogue has at least one.
_release_indices(_release_parts "" parts)
list(LENGTH _release_parts GLYPHORA_RELEASE_PARTS)
if(GLYPHORA_RELEASE_PARTS EQUAL 0)
  _release_fail("a list of one part or more is expected" parts)
endif()

function(glyphora_write_release_header output)
  foreach(name entries distinct_slugs distinct_times svg_bytes max_keys_of_one_length longest_svg_bytes)
    _release_get(${name} NUMBER ${name})
  endforeach()
  _release_join(per_family NUMBER ${_release_families} per_family)
  # One count per set of families, a bit per family.
  _release_join(slugs_per_family_set NUMBER 8 slugs_per_family_set counts)
  foreach(name max_slug_bytes min_key_bytes max_key_bytes min_path_bytes max_path_bytes icon_height min_width
          max_width width_step)
    _release_get(${name} NUMBER row_rules ${name})
  endforeach()
  _release_get(shortest_svg_bytes NUMBER shortest_svg bytes)
  _release_get(shortest_svg_key STRING shortest_svg key)
  foreach(extreme earliest latest)
    _release_get(time NUMBER ${extreme} time)
    _release_join(keys STRING 2 ${extreme} keys)
    set(${extreme} "${time}, {${keys}}")
  endforeach()

  _release_rows(widths width_count widths width {per_family)
  _release_rows(width_exceptions width_exception_count width_exceptions \"slug solid regular)
  _release_rows(parts part_count parts entries {per_family \"first \"last)

  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/generator/catalogue_gen/release.hpp.in" "${output}" @ONLY)
endfunction()
