# What keeps the engine small. setup.exe is the engine plus the packed files,
# and the whole installer should be no larger than other installers of the
# same files, so every kilobyte of code counts. scripts/bench.sh shows the
# engine's size alone, section by section.
#
# engine_size_options(<target>) applies it to an engine library (compile
# options) or to a setup executable (compile and link options, and the entry
# point that stands in for the C runtime's startup code). The test programs
# that link the engine libraries keep their own options: they need
# exceptions and the runtime's startup for GoogleTest.
include_guard(GLOBAL)
set(ENGINE_SIZE_DIR ${CMAKE_CURRENT_LIST_DIR})

set(ENGINE_SIZE_COMPILE_OPTIONS
  # The engine's own code is thin glue around Win32 and zlib; where speed
  # matters, zlib sets its own (cmake/zlib_inflate.cmake).
  -Os
  # With --gc-sections, what no one calls is left out (most of zlib's
  # inflate.c). Not -fdata-sections: this compiler then gives every zeroed
  # variable a section with contents, which would write the zeros into the file.
  -ffunction-sections
  # The engine throws nothing; no unwind tables for it.
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  # Win32 promises a 4-byte aligned stack and the engine has no SSE data to
  # align further: without these, functions that call others realign the
  # stack to 16 and keep a frame pointer for it (about 200 bytes in all).
  -mpreferred-stack-boundary=2 -fomit-frame-pointer)
set(ENGINE_SIZE_CXX_OPTIONS -fno-exceptions -fno-rtti)

set(ENGINE_SIZE_LINK_OPTIONS
  # Stripped: the symbol table would only add size (and build paths).
  -s
  -Wl,--gc-sections
  # driver/entry.cpp is the entry point instead of the runtime's startup code.
  -nostartfiles -Wl,--entry=_setupEntry
  # Nothing runs the runtime's pseudo-relocations now, so a data import that
  # would need one must fail the link rather than the installer.
  -Wl,--disable-auto-import
  # The engine's own section layout: four sections, no unwind tables (see there).
  -Wl,-T,${ENGINE_SIZE_DIR}/engine_sections.ld)
# Kept as the linker sets them: ASLR (DYNAMIC_BASE, whose .reloc section
# costs under 1 KB) and NX_COMPAT; FileAlignment 512 and SectionAlignment 4096.

function(engine_size_options target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:C,CXX>:${ENGINE_SIZE_COMPILE_OPTIONS}>
    $<$<COMPILE_LANGUAGE:CXX>:${ENGINE_SIZE_CXX_OPTIONS}>)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/driver/entry.cpp)
    target_link_options(${target} PRIVATE ${ENGINE_SIZE_LINK_OPTIONS})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ENGINE_SIZE_DIR}/engine_sections.ld)
  endif()
endfunction()
