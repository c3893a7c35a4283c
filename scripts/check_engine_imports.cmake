# Fails when an engine imports a function that Windows 95 or Windows NT 4.0
# lacks: their loader refuses to start a program with one such import, so the
# whole installer would be dead there, not only the feature that needs it.
#   cmake -DOBJDUMP=<i686 objdump> -DTABLE=<allowed functions>
#         -DENGINES=<exe>[;<exe>...] -P scripts/check_engine_imports.cmake
#
# TABLE holds one "DLL function" pair a line (# starts a comment); DLL names
# compare without regard to case, function names exactly. Anything newer is
# resolved at run time with GetProcAddress, with a fallback, and never imported.
cmake_minimum_required(VERSION 3.20)
foreach(variable IN ITEMS OBJDUMP TABLE ENGINES)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} must be given")
  endif()
endforeach()

file(STRINGS ${TABLE} table_lines)
set(allowed "")
foreach(line IN LISTS table_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([A-Za-z0-9_.]+)[ \t]+([A-Za-z_][A-Za-z0-9_]*)$")
    message(FATAL_ERROR "${TABLE}: not a \"DLL function\" line: ${line}")
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" dll)
  list(APPEND allowed "${dll} ${CMAKE_MATCH_2}")
endforeach()
list(LENGTH allowed allowed_count)
if(allowed_count EQUAL 0)
  message(FATAL_ERROR "${TABLE} allows nothing")
endif()

set(faults "")
foreach(engine IN LISTS ENGINES)
  if(NOT EXISTS ${engine})
    message(FATAL_ERROR "no engine at ${engine}")
  endif()
  execute_process(COMMAND ${OBJDUMP} -p ${engine}
    OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error RESULT_VARIABLE dump_result)
  if(NOT dump_result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${engine} failed: ${dump_error}")
  endif()
  # The import tables run from their heading to the next heading at the
  # margin; each function is "<address> <hint> <name>" under its DLL's name.
  string(REGEX REPLACE "\r" "" dump "${dump}")
  string(REPLACE ";" "\\;" dump "${dump}")
  string(REPLACE "\n" ";" dump_lines "${dump}")
  set(in_imports OFF)
  set(dll "")
  set(count 0)
  foreach(line IN LISTS dump_lines)
    if(line MATCHES "^The Import Tables")
      set(in_imports ON)
      continue()
    endif()
    if(NOT in_imports)
      continue()
    endif()
    if(line MATCHES "^[^ \t]")
      break()
    endif()
    if(line MATCHES "DLL Name: (.+)$")
      string(STRIP "${CMAKE_MATCH_1}" dll)
      string(TOLOWER "${dll}" dll)
      continue()
    endif()
    if(dll STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^[ \t]+[0-9a-fA-F]+[ \t]+([0-9]+)[ \t]+([^ \t]+)[ \t]*$")
      set(name "${CMAKE_MATCH_2}")
      math(EXPR count "${count} + 1")
      # objdump shows an import by ordinal as "<none>": no name to vouch for.
      list(FIND allowed "${dll} ${name}" found)
      if(name STREQUAL "<none>")
        list(APPEND faults "${engine}: ${dll} imported by ordinal ${CMAKE_MATCH_1}")
      elseif(found EQUAL -1)
        list(APPEND faults "${engine}: ${dll} ${name}")
      endif()
    endif()
  endforeach()
  # An engine imports dozens of functions; none found means the dump was not
  # read, which must not pass as "nothing outside the table".
  if(count LESS 10)
    message(FATAL_ERROR "${engine}: read only ${count} imports from ${OBJDUMP} -p")
  endif()
  message(STATUS "${engine}: ${count} imports")
endforeach()

if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR
    "imports that Windows 95 or NT 4.0 lack (resolve them at run time, or add them to "
    "${TABLE} only if both systems export them):\n  ${listed}")
endif()
