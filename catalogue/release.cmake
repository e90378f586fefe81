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
string(JSON GLYPHORA_RELEASE_PARTS ERROR_VARIABLE _release_error LENGTH "${GLYPHORA_RELEASE_JSON}" parts)
if(_release_error)
  message(FATAL_ERROR "${GLYPHORA_RELEASE_FILE}: error: ${_release_error}")
endif()

# `out` set to the JSON value at the path given after it; a fatal error,
# naming the file, when it is missing.
function(_release_get out)
  string(JSON value ERROR_VARIABLE error GET "${GLYPHORA_RELEASE_JSON}" ${ARGN})
  if(error)
    message(FATAL_ERROR "${GLYPHORA_RELEASE_FILE}: error: ${error}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# `out` set to the indices 0, 1, ... of the JSON list at the path.
function(_release_indices out)
  string(JSON count LENGTH "${GLYPHORA_RELEASE_JSON}" ${ARGN})
  math(EXPR last "${count} - 1")
  set(indices "")
  foreach(i RANGE 0 ${last})
    list(APPEND indices ${i})
  endforeach()
  set(${out} ${indices} PARENT_SCOPE)
endfunction()

# Text goes into C++ literals as it stands: it must need no escaping.
function(_release_check_text text)
  if(text MATCHES "[\"\\\\]" OR NOT text MATCHES "^[ -~]*$")
    message(FATAL_ERROR "${GLYPHORA_RELEASE_FILE}: error: text that a C++ literal cannot hold as it is: ${text}")
  endif()
endfunction()

# The items of the JSON list at the path, joined by ", " (strings in quotes
# when `quote` is TRUE).
function(_release_join out quote)
  _release_indices(indices ${ARGN})
  set(items "")
  foreach(i IN LISTS indices)
    _release_get(item ${ARGN} ${i})
    if(quote)
      _release_check_text("${item}")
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
# of numbers, `"name` a text.
function(_release_rows out count_out path)
  _release_indices(indices ${path})
  set(rows "")
  foreach(i IN LISTS indices)
    set(values "")
    foreach(field IN LISTS ARGN)
      string(SUBSTRING "${field}" 0 1 kind)
      if(kind STREQUAL "{" OR kind STREQUAL "\"")
        string(SUBSTRING "${field}" 1 -1 field)
      endif()
      if(kind STREQUAL "{")
        _release_join(value FALSE ${path} ${i} ${field})
        set(value "{${value}}")
      else()
        _release_get(value ${path} ${i} ${field})
        if(kind STREQUAL "\"")
          _release_check_text("${value}")
          set(value "\"${value}\"")
        endif()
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

function(glyphora_write_release_header output)
  foreach(name entries distinct_slugs distinct_times svg_bytes max_keys_of_one_length longest_svg_bytes)
    _release_get(${name} ${name})
  endforeach()
  _release_join(per_family FALSE per_family)
  _release_join(slugs_per_family_set FALSE slugs_per_family_set counts)
  foreach(name max_slug_bytes min_key_bytes max_key_bytes min_path_bytes max_path_bytes icon_height min_width
          max_width width_step)
    _release_get(${name} row_rules ${name})
  endforeach()
  _release_get(shortest_svg_bytes shortest_svg bytes)
  _release_get(shortest_svg_key shortest_svg key)
  _release_check_text("${shortest_svg_key}")
  foreach(extreme earliest latest)
    _release_get(time ${extreme} time)
    _release_join(keys TRUE ${extreme} keys)
    set(${extreme} "${time}, {${keys}}")
  endforeach()

  _release_rows(widths width_count widths width {per_family)
  _release_rows(width_exceptions width_exception_count width_exceptions \"slug solid regular)
  _release_rows(parts part_count parts entries {per_family \"first \"last)

  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/generator/catalogue_gen/release.hpp.in" "${output}" @ONLY)
endfunction()
