# Windows half: setup.exe, the sample product's programs and the Win32 tests,
# which CTest runs under Wine.
if(NOT HOST_BINARY_DIR)
  message(FATAL_ERROR "HOST_BINARY_DIR must name the host half's build tree (it holds mksetup)")
endif()

# Dialog templates (resources/) are compiled by windres.
enable_language(RC)

# Reproducible PE files: no link timestamp, no build paths.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501 WINVER=0x0501)

# One Wine prefix and one virtual display per build tree, brought up and torn
# down by CTest fixtures; scripts/wine-run.sh reads their state from here.
set(WINE_STATE_DIR ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${WINE_STATE_DIR})

set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Registers a test that runs a Windows program under Wine. All of them share
# the prefix, the display, the profile files and the DDE namespace, so they
# run one at a time.
# The command is a program path (or $<TARGET_FILE:...>) and its arguments.
function(add_wine_test name)
  add_test(NAME ${name} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${ARGN})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine
    RESOURCE_LOCK wine_prefix
    TIMEOUT 600)
endfunction()

add_test(NAME wine_environment_up COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-env.sh up ${WINE_STATE_DIR})
add_test(NAME wine_environment_down COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-env.sh down ${WINE_STATE_DIR})
set_tests_properties(wine_environment_up PROPERTIES FIXTURES_SETUP wine RESOURCE_LOCK wine_prefix TIMEOUT 300)
set_tests_properties(wine_environment_down PROPERTIES FIXTURES_CLEANUP wine RESOURCE_LOCK wine_prefix TIMEOUT 120)

include(${CMAKE_SOURCE_DIR}/cmake/engine_size.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/zlib_inflate.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/package_product.cmake)

add_subdirectory(common)
add_subdirectory(payload)
add_subdirectory(destination)
add_subdirectory(shell)
add_subdirectory(driver)
add_subdirectory(uninstall)
# Every library of the engines; the prebuilt engines themselves get the same in
# driver/ and uninstall/.
foreach(library IN ITEMS zlib_inflate common_text common_inflate solid_decoder payload_core payload_win32 destination_core destination_win32
                         shell_core shell_win32 driver_core setup_engine uninstall_core uninstall_win32)
  engine_size_options(${library})
endforeach()
add_subdirectory(resources)
add_subdirectory(product)
add_subdirectory(tests/support)
add_subdirectory(tests/win32)
add_subdirectory(tests/e2e)
# Benchmarks: built and run only by scripts/bench.sh.
add_subdirectory(bench EXCLUDE_FROM_ALL)

# The prebuilt engine goes where an installed mksetup looks for it, beside
# its bin/ folder (uninstall/ installs the uninstaller engine there too).
install(TARGETS setup_engine_exe RUNTIME DESTINATION lib/mksetup)
