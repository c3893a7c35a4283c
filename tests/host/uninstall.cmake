add_executable(uninstall_core_test ${CMAKE_CURRENT_LIST_DIR}/uninstall_core_test.cpp)
target_link_libraries(uninstall_core_test PRIVATE uninstall_core gtest_main)
host_sanitize(uninstall_core_test)
add_test(NAME uninstall_core_test COMMAND uninstall_core_test)

# Until the packer writes uninstallers, the tests make theirs with this.
add_executable(uninstaller_fixture ${CMAKE_CURRENT_LIST_DIR}/uninstaller_fixture.cpp)
target_link_libraries(uninstaller_fixture PRIVATE payload_builder_checked common_text)
host_sanitize(uninstaller_fixture)
