# The payload path rule as every reader applies it: mksetup, the engine's
# loader, the uninstaller's plan, --test and --extract.
add_executable(path_readers_test ${CMAKE_CURRENT_LIST_DIR}/path_readers_test.cpp)
target_link_libraries(path_readers_test PRIVATE payload_builder_checked payload_core uninstall_core
                      gtest_main)
host_sanitize(path_readers_test)
add_test(NAME path_readers_test COMMAND path_readers_test)
