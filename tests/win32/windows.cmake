# The installer's windows under Wine: the dialog templates as compiled, and
# the support the window tests of every subsystem share.
add_library(windows_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/windows_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_watcher.cpp)
target_include_directories(windows_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(windows_test_support PUBLIC user32)

add_executable(windows_templates_test ${CMAKE_CURRENT_LIST_DIR}/windows_templates_test.cpp)
target_link_libraries(windows_templates_test PRIVATE setup_resources gtest_main)
add_wine_test(windows_templates $<TARGET_FILE:windows_templates_test>)
