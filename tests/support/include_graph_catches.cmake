# Runs the include-graph check over a tree whose faults only its CMake files
# show, and requires each of them to be reported:
#   cmake -DROOT=<source tree> -P tests/support/include_graph_catches.cmake
cmake_minimum_required(VERSION 3.20)
set(fixture ${ROOT}/tests/host/include_graph_fixture)
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${fixture} -P ${ROOT}/scripts/check_include_graph.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
set(expected
  # a source of an upper folder, added by a function that another one calls
  "uninstall/CMakeLists.txt builds driver/entry.cpp (through fixture_engine_options): uninstall/ may not use driver/"
  # a source of a folder beside it, through a variable and ".."
  "payload/CMakeLists.txt builds shell/s.cpp: payload/ may not use shell/"
  # a source of a folder below that the packer may no longer use (tools/
  # builds from common/ only, so payload/q.cpp's own include is not reached)
  "tools/CMakeLists.txt builds payload/q.cpp: tools/ may not use payload/"
  "3 fault(s) against the dependency direction")
set(missing 0)
foreach(line IN LISTS expected)
  string(FIND "${said}" "${line}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "not reported: ${line}")
    math(EXPR missing "${missing} + 1")
  endif()
endforeach()
if(result EQUAL 0 OR missing GREATER 0)
  message(FATAL_ERROR "the check exited with ${result} and said:\n${out}${err}")
endif()
