# The platform-free half of the progress window: its text.
add_executable(payload_progress_text_test ${CMAKE_CURRENT_LIST_DIR}/payload_progress_text_test.cpp)
target_link_libraries(payload_progress_text_test PRIVATE payload_core gtest_main)
host_sanitize(payload_progress_text_test)
add_test(NAME host_payload_progress_text COMMAND payload_progress_text_test)
