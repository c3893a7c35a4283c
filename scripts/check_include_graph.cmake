# Fails when a source folder includes a header of a folder it may not use, or
# builds a source file of one.
#   cmake -DROOT=<source tree> -P scripts/check_include_graph.cmake
#
# Dependencies run one way: common at the bottom; payload, destination and
# shell on it; driver and uninstall on all of them. resources is a leaf anyone
# may use; the tools may use common only; tests, fuzz targets and
# benchmarks may use anything.
# Because every allowed edge points down, a circle between folders always
# contains a forbidden edge and is reported here too.
cmake_minimum_required(VERSION 3.20)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT must name the source tree")
endif()

set(allowed_common common)
set(allowed_resources resources)
set(allowed_payload payload common resources)
set(allowed_destination destination common resources)
set(allowed_shell shell common resources)
set(allowed_driver driver payload destination shell common resources)
set(allowed_uninstall uninstall shell destination payload common resources)
set(allowed_tools tools common)
set(allowed_product product)
set(allowed_tests ANY)
set(allowed_bench ANY)
set(allowed_fuzz ANY)
# Folders that hold no compiled sources of ours.
set(no_sources cmake scripts)

file(GLOB children RELATIVE ${ROOT} ${ROOT}/*)
set(folders)
foreach(child IN LISTS children)
  if(IS_DIRECTORY ${ROOT}/${child} AND NOT child MATCHES "^(\\.|build)")
    list(APPEND folders ${child})
  endif()
endforeach()

set(faults 0)

# Checks the includes of source (a file of the tree) against the rule of
# folder, the folder whose build compiles it.
function(check_includes folder source)
  set(faults ${faults})
  file(RELATIVE_PATH source_name ${ROOT} ${source})
  get_filename_component(source_dir ${source} DIRECTORY)
  # Angle brackets too: <shell/x.h> would reach our folders just the same.
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
    # A header next to the includer (or reached by "..") first, then from
    # the top of the tree, the way the build's include path finds them.
    get_filename_component(beside ${header} ABSOLUTE BASE_DIR ${source_dir})
    if(EXISTS ${beside})
      file(RELATIVE_PATH target_name ${ROOT} ${beside})
    else()
      set(target_name ${header})
    endif()
    string(REGEX REPLACE "/.*" "" target_folder "${target_name}")
    if(NOT target_name MATCHES "/" OR NOT target_folder IN_LIST folders)
      continue()  # not one of ours: a system or generated header
    endif()
    if(NOT target_folder IN_LIST allowed_${folder})
      message(SEND_ERROR "${source_name} includes \"${header}\": ${folder}/ may not use ${target_folder}/")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
  set(faults ${faults} PARENT_SCOPE)
endfunction()

# The build decides what a folder compiles, not where a file lies: a
# CMakeLists.txt can name a source of another folder, itself or through a
# function of cmake/ that adds one. Such a source is checked as the folder's
# own: the edge to the folder it lies in, and its includes. Every argument of
# a CMake file that ends like a source counts (set() lists included), resolved
# as CMake resolves it; a name built from other variables is not followed.
set(source_pattern "\\.(c|cpp|cc|h|hpp|rc|S)$")

# The source-like arguments of one line, comments dropped.
function(line_sources line out_var)
  string(REGEX REPLACE "(^|[ \t])#.*" "" line "${line}")
  string(REGEX REPLACE "[][ \t()\"]+" ";" tokens "${line}")
  set(found)
  foreach(token IN LISTS tokens)
    if(token MATCHES "${source_pattern}")
      list(APPEND found "${token}")
    endif()
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Where token names a file when the CMake file in dir uses it; "" when it
# depends on a variable the checker does not know.
function(resolve_source token dir out_var)
  string(REPLACE "\${PROJECT_SOURCE_DIR}" "${ROOT}" token "${token}")
  string(REPLACE "\${CMAKE_SOURCE_DIR}" "${ROOT}" token "${token}")
  string(REPLACE "\${CMAKE_CURRENT_SOURCE_DIR}" "${dir}" token "${token}")
  string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${dir}" token "${token}")
  if(token MATCHES "\\$[{<]")
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  get_filename_component(path "${token}" ABSOLUTE BASE_DIR "${dir}")
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE cmake_files ${ROOT}/*CMakeLists.txt ${ROOT}/*.cmake)
list(FILTER cmake_files EXCLUDE REGEX "^${ROOT}/(build|\\.)")

# The functions and macros that name sources, and those they call: the
# sources are resolved where the function is called.
# Those of folders that may use anything (the tests' own) are theirs alone.
set(functions)
foreach(cmake_file IN LISTS cmake_files)
  file(RELATIVE_PATH cmake_name ${ROOT} ${cmake_file})
  string(REGEX REPLACE "/.*" "" cmake_folder "${cmake_name}")
  if(allowed_${cmake_folder} STREQUAL "ANY")
    continue()
  endif()
  file(STRINGS ${cmake_file} lines)
  set(current "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(function|macro)[ \t]*\\([ \t]*([A-Za-z0-9_]+)")
      set(current ${CMAKE_MATCH_2})
      list(APPEND functions ${current})
      set(function_sources_${current})
      set(function_calls_${current})
      continue()
    endif()
    if(line MATCHES "^[ \t]*end(function|macro)[ \t]*\\(")
      set(current "")
      continue()
    endif()
    if(current STREQUAL "")
      continue()
    endif()
    line_sources("${line}" found)
    list(APPEND function_sources_${current} ${found})
    if(line MATCHES "^[ \t]*([A-Za-z0-9_]+)[ \t]*\\(")
      list(APPEND function_calls_${current} ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()

# The sources a call of name adds, with those of the functions it calls.
function(function_sources name seen out_var)
  set(found ${function_sources_${name}})
  list(APPEND seen ${name})
  foreach(called IN LISTS function_calls_${name})
    if(called IN_LIST functions AND NOT called IN_LIST seen)
      function_sources(${called} "${seen}" more)
      list(APPEND found ${more})
    endif()
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.c ${ROOT}/${folder}/*.cpp
       ${ROOT}/${folder}/*.rc ${ROOT}/${folder}/*.S)
  if(NOT DEFINED allowed_${folder})
    if(sources AND NOT folder IN_LIST no_sources)
      message(SEND_ERROR "${folder}/ holds sources but has no rule in check_include_graph.cmake")
      math(EXPR faults "${faults} + 1")
    endif()
    continue()
  endif()
  if(allowed_${folder} STREQUAL "ANY")
    continue()
  endif()
  foreach(source IN LISTS sources)
    check_includes(${folder} ${source})
  endforeach()

  # What the folder's CMake files build from elsewhere in the tree.
  foreach(cmake_file IN LISTS cmake_files)
    file(RELATIVE_PATH cmake_name ${ROOT} ${cmake_file})
    if(NOT cmake_name MATCHES "^${folder}/")
      continue()
    endif()
    get_filename_component(cmake_dir ${cmake_file} DIRECTORY)
    file(STRINGS ${cmake_file} lines)
    foreach(line IN LISTS lines)
      line_sources("${line}" named)
      set(through "")
      string(REGEX REPLACE "(^|[ \t])#.*" "" code "${line}")
      if(code MATCHES "^[ \t]*([A-Za-z0-9_]+)[ \t]*\\(" AND CMAKE_MATCH_1 IN_LIST functions)
        set(through ${CMAKE_MATCH_1})
        function_sources(${through} "" added)
        list(APPEND named ${added})
      endif()
      foreach(token IN LISTS named)
        resolve_source("${token}" ${cmake_dir} built)
        if(built STREQUAL "")
          continue()
        endif()
        file(RELATIVE_PATH built_name ${ROOT} ${built})
        string(REGEX REPLACE "/.*" "" built_folder "${built_name}")
        if(built_folder STREQUAL folder OR NOT built_name MATCHES "/"
           OR NOT built_folder IN_LIST folders)
          continue()  # its own, or not in the tree
        endif()
        set(how "")
        if(through)
          set(how " (through ${through})")
        endif()
        if(NOT built_folder IN_LIST allowed_${folder})
          message(SEND_ERROR "${cmake_name} builds ${built_name}${how}: ${folder}/ may not use ${built_folder}/")
          math(EXPR faults "${faults} + 1")
        elseif(EXISTS ${built})
          check_includes(${folder} ${built})
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} fault(s) against the dependency direction")
endif()
message(STATUS "include graph: every folder includes and builds only the folders below it")
