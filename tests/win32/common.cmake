add_executable(common_text_test_win32 ${PROJECT_SOURCE_DIR}/tests/host/common_text_test.cpp)
target_link_libraries(common_text_test_win32 PRIVATE common_text gtest_main)
add_wine_test(common_text_win32 $<TARGET_FILE:common_text_test_win32>)
