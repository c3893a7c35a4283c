# What the window tests of every subsystem share under Wine.
add_library(windows_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/windows_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_watcher.cpp)
target_include_directories(windows_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(windows_test_support PUBLIC test_support user32)
