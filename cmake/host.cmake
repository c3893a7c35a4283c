# Native half: the payload builder and the tests of the platform-free code.
find_package(ZLIB REQUIRED)

set(SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
# Every host library and test goes through this, so a fault in shared code
# shows up in whichever test reaches it first.
function(host_sanitize target)
  target_compile_options(${target} PRIVATE ${SANITIZE_FLAGS})
  target_link_options(${target} PRIVATE ${SANITIZE_FLAGS})
endfunction()

set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
  host_sanitize(${t})
endforeach()

add_subdirectory(common)
add_subdirectory(payload)
add_subdirectory(destination)
add_subdirectory(shell)
add_subdirectory(driver)
add_subdirectory(uninstall)
add_subdirectory(tools)
add_subdirectory(tests/host)
