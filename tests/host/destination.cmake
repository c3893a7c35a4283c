# The platform-free halves of the destination choice and the progress window.
add_executable(destination_text_test ${CMAKE_CURRENT_LIST_DIR}/destination_text_test.cpp)
target_link_libraries(destination_text_test PRIVATE destination_core gtest_main)
host_sanitize(destination_text_test)
add_test(NAME host_destination_text COMMAND destination_text_test)

add_executable(progress_text_test ${CMAKE_CURRENT_LIST_DIR}/progress_text_test.cpp)
target_link_libraries(progress_text_test PRIVATE payload_core gtest_main)
host_sanitize(progress_text_test)
add_test(NAME host_progress_text COMMAND progress_text_test)
