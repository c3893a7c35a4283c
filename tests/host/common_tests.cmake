add_executable(common_text_test ${CMAKE_CURRENT_LIST_DIR}/common_text_test.cpp)
target_link_libraries(common_text_test PRIVATE common_text gtest_main)
host_sanitize(common_text_test)
add_test(NAME host_common_text COMMAND common_text_test)

# The payload path rule shared by mksetup, its readers and the engine.
add_executable(common_paths_test ${CMAKE_CURRENT_LIST_DIR}/common_paths_test.cpp)
target_link_libraries(common_paths_test PRIVATE common_text gtest_main)
host_sanitize(common_paths_test)
add_test(NAME host_common_paths COMMAND common_paths_test)

# The one chunk inflater of the engine and of every reader.
add_executable(common_inflate_test ${CMAKE_CURRENT_LIST_DIR}/common_inflate_test.cpp)
target_link_libraries(common_inflate_test PRIVATE common_inflate gtest_main)
host_sanitize(common_inflate_test)
add_test(NAME host_common_inflate COMMAND common_inflate_test)
