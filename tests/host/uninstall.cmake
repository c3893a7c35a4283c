add_executable(uninstall_core_test ${CMAKE_CURRENT_LIST_DIR}/uninstall_core_test.cpp)
find_package(ZLIB REQUIRED)
# zlib's own crc32 is the reference the uninstaller's checks are held to.
target_link_libraries(uninstall_core_test PRIVATE uninstall_core gtest_main ZLIB::ZLIB)
host_sanitize(uninstall_core_test)
add_test(NAME uninstall_core_test COMMAND uninstall_core_test)

