# Shell integration under Wine: the DDE client against a recording server and
# against Wine's own shell, and the closing of running copies.
add_library(shell_test_support STATIC shell_test_support.cpp running_copies.cpp)
target_link_libraries(shell_test_support PUBLIC shell_win32 test_support gtest)

add_executable(shell_dde_test shell_dde_test.cpp)
target_link_libraries(shell_dde_test PRIVATE shell_test_support gtest_main)
add_wine_test(shell_dde_test $<TARGET_FILE:shell_dde_test>)

add_executable(shell_wine_progman_test shell_wine_progman_test.cpp)
target_link_libraries(shell_wine_progman_test PRIVATE shell_test_support gtest_main shell32 ole32 uuid)
add_wine_test(shell_wine_progman_test $<TARGET_FILE:shell_wine_progman_test>)

# A stand-in for running copies of the product, driven by the test below.
add_executable(shell_window_helper shell_window_helper.cpp)
add_executable(shell_close_running_test shell_close_running_test.cpp)
target_link_libraries(shell_close_running_test PRIVATE shell_test_support windows_test_support
                      destination_win32 gtest_main)
add_dependencies(shell_close_running_test shell_window_helper)
add_wine_test(shell_close_running_test $<TARGET_FILE:shell_close_running_test>)
