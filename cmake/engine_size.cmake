# What keeps the engine small. setup.exe is the engine plus the packed files,
# and the whole installer should be no larger than other installers of the
# same files, so every kilobyte of code counts. scripts/bench.sh shows the
# engine's size alone, section by section.
#
# engine_size_options(<target> [NO_STACK_PROBES] [RESOURCES]) applies it to
# an engine library (compile options) or to a setup executable (compile and
# link options, the entry point that stands in for the C runtime's startup
# code, and the post-link step); NO_STACK_PROBES for a target whose frames
# all stay under a page, RESOURCES for an executable that links resources. The test programs
# that link the engine libraries keep their own options: they need
# exceptions and the runtime's startup for GoogleTest.
include_guard(GLOBAL)
set(ENGINE_SIZE_DIR ${CMAKE_CURRENT_LIST_DIR})

set(ENGINE_SIZE_COMPILE_OPTIONS
  # The engine's own code is thin glue around Win32 and zlib; where speed
  # matters, zlib and the LZMA decoder set their own (cmake/zlib_inflate.cmake,
  # common/CMakeLists.txt). -Oz rather than -Os: about 400 bytes less, most
  # of it in code that runs once.
  -Oz
  # With --gc-sections, what no one calls is left out (most of zlib's
  # inflate.c). Not -fdata-sections: this compiler then gives every zeroed
  # variable a section with contents, which would write the zeros into the file.
  -ffunction-sections
  # The engine throws nothing; no unwind tables for it.
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  # Win32 promises a 4-byte aligned stack and the engine has no SSE data to
  # align further: without these, functions that call others realign the
  # stack to 16 and keep a frame pointer for it (about 200 bytes in all).
  -mpreferred-stack-boundary=2 -fomit-frame-pointer
  # Arrays aligned as the ABI asks, not to 32 bytes as this compiler does
  # for speed: the padding between constant tables and texts was about
  # 300 bytes.
  -malign-data=abi)
set(ENGINE_SIZE_CXX_OPTIONS -fno-exceptions -fno-rtti)

# Without stack probes. This compiler keeps the room for outgoing arguments
# in every frame (and stores them with long mov instructions) whenever
# probes may be needed; without them it pushes arguments: about 2.9 KB less
# code in the setup engine, 2.3 KB in the uninstaller. A probe touches each page of a frame a page or
# larger, in order, so that the stack's guard page is met; no frame here is
# allowed to be that large (the big buffers are static instead), so there is
# nothing to probe, and a frame that grows past 4,000 bytes (the compiler's
# own limit for probing) stops the build.
# -fconserve-stack inlines nothing into a caller whose frame would grow much
# by it: smaller frames and, in the setup engine, about 300 bytes less code.
# Both engines are built so.
set(ENGINE_NO_PROBE_OPTIONS -mno-stack-arg-probe -Werror=stack-usage=4000 -fconserve-stack)

set(ENGINE_SIZE_LINK_OPTIONS
  # Stripped: the symbol table would only add size (and build paths).
  -s
  -Wl,--gc-sections
  # common/engine_entry.cpp is the entry point instead of the runtime's startup code.
  -nostartfiles -Wl,--entry=_setupEntry
  # Nothing runs the runtime's pseudo-relocations now, so a data import that
  # would need one must fail the link rather than the installer.
  -Wl,--disable-auto-import
  # The engine's own section layout: four sections, no unwind tables (see there).
  -Wl,-T,${ENGINE_SIZE_DIR}/engine_sections.ld)
# The host half's post-link tool (tools/pe_compact.h): the PE header moved
# up over the linker's DOS stub, room kept for the payload's section header.
set(ENGINE_COMPACT_HEADERS ${HOST_BINARY_DIR}/tools/compact_pe_headers)
# Kept as the linker sets them: ASLR (DYNAMIC_BASE, whose .reloc section
# costs under 1 KB) and NX_COMPAT; FileAlignment 512 and SectionAlignment 4096.

function(engine_size_options target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_STACK_PROBES;RESOURCES" "" "")
  set(options ${ENGINE_SIZE_COMPILE_OPTIONS})
  if(arg_NO_STACK_PROBES)
    list(APPEND options ${ENGINE_NO_PROBE_OPTIONS})
  endif()
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:C,CXX>:${options}>
    $<$<COMPILE_LANGUAGE:CXX>:${ENGINE_SIZE_CXX_OPTIONS}>)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/common/engine_entry.cpp)
    target_link_options(${target} PRIVATE ${ENGINE_SIZE_LINK_OPTIONS})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ENGINE_SIZE_DIR}/engine_sections.ld
                                                               ${ENGINE_COMPACT_HEADERS})
    # The linker's 128-byte DOS header and stub pushed the headers into a
    # second file block; with the PE header right after a 64-byte DOS header
    # they fit one, the payload's section header included.
    # The resources are linked into the start of .text (engine_sections.ld),
    # where the tool points the resource directory entry; the import lookup
    # tables, copies of the address tables, are linked at its end, where the
    # tool cuts them off (about 4 bytes an imported function).
    set(resources_first)
    if(arg_RESOURCES)
      set(resources_first --resources-first)
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${ENGINE_COMPACT_HEADERS} ${resources_first} --drop-lookup-tables
                               $<TARGET_FILE:${target}>
                       VERBATIM)
  endif()
endfunction()

# engine_as_one_unit(<executable>) compiles the executable's C++ sources and
# those of every static library it links, directly or not, as one unit with
# -fwhole-program (call it after engine_size_options). Across files the
# compiler otherwise has to keep every function callable from anywhere, with
# its arguments on the stack; within one whole program it passes them in
# registers, inlines what is called once and drops what is not called:
# about 1.9 KB of the engine's code. The libraries stay as they are for the
# tests that link them, and stay linked here for their usage requirements;
# the linker takes nothing from them, since the unit defines it all. Two
# files that define the same name inside their own unnamed namespaces stop
# the build rather than mix. The entry point is the one function the
# linker must see (common/engine_entry.cpp marks it so).
function(_engine_unit_sources target out_var)
  set(sources)
  get_target_property(own ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source IN LISTS own)
    if(source MATCHES "\\.cpp$")
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
      list(APPEND sources ${source})
    endif()
  endforeach()
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(link MATCHES "^\\$<" OR NOT TARGET ${link})
      continue()
    endif()
    get_target_property(type ${link} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      _engine_unit_sources(${link} more)
      list(APPEND sources ${more})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES sources)
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

function(engine_as_one_unit target)
  _engine_unit_sources(${target} sources)
  set(text "// Generated by engine_as_one_unit (cmake/engine_size.cmake).\n")
  foreach(source IN LISTS sources)
    string(APPEND text "#include \"${source}\"\n")
  endforeach()
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_one_unit.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "${text}")
  set_property(TARGET ${target} PROPERTY SOURCES ${unit})
  # Without jump tables, nor switches turned into tables of values: a switch
  # becomes compares, no larger here (76 bytes smaller), and the entries of
  # such tables, mostly addresses of texts, no longer need a base relocation
  # each (28 fewer: the engine's .reloc section fits a 512-byte block fewer).
  # Nor the dominator-based jump threading, the merging of like blocks and
  # if-conversion (-fno-tree-dominator-opts -fno-tree-tail-merge
  # -fno-if-conversion): in this code they copy more than they save, about
  # 460 bytes in the setup engine. The loops that set the speed (CRC-32,
  # zlib's, the LZMA decoder's) compile as before: CRC-32's is the same
  # code, the others are not in the unit.
  target_compile_options(${target} PRIVATE -fwhole-program -fno-jump-tables
                                           -fno-tree-switch-conversion -fno-tree-dominator-opts
                                           -fno-tree-tail-merge -fno-if-conversion)
endfunction()
