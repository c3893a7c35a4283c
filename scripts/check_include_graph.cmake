# Fails when a source folder includes a header of a folder it may not use.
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
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) against the dependency direction")
endif()
message(STATUS "include graph: every folder includes only the folders below it")
