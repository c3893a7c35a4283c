# What keeps the engine small: setup.exe is the engine plus the packed files,
# and the whole installer should be no larger than other installers of the
# same files, so every kilobyte of code counts.
#
# engine_size_options(<target>) applies it to an engine library (compile
# options) or to a setup executable (compile and link options, and the entry
# point that replaces the C runtime's startup code).
include_guard(GLOBAL)
set(ENGINE_SIZE_DIR ${CMAKE_CURRENT_LIST_DIR})

set(ENGINE_SIZE_COMPILE_OPTIONS
  # Smaller than -O2 and not measurably slower here: the installer's time goes
  # to inflating (zlib keeps its own optimisation) and to creating files.
  -Os
  -ffunction-sections
  -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables)

set(ENGINE_SIZE_LINK_OPTIONS
  # Stripped: the symbol table would only add size (and build paths).
  -s
  -Wl,--gc-sections
  # driver/entry.cpp is the entry point instead of the runtime's startup code.
  -nostartfiles -Wl,--entry=_setupEntry
  # Nothing runs the runtime's pseudo-relocations now, so a data import that
  # would need one must fail the link rather than the installer.
  -Wl,--disable-auto-import
  -Wl,-T,${ENGINE_SIZE_DIR}/engine_sections.ld)

function(engine_size_options target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:${ENGINE_SIZE_COMPILE_OPTIONS}>)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/driver/entry.cpp)
    target_link_options(${target} PRIVATE ${ENGINE_SIZE_LINK_OPTIONS})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ENGINE_SIZE_DIR}/engine_sections.ld)
  endif()
endfunction()
