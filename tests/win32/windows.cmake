# The destination folder choice and the settings file under Wine, with the
# dialog driven by a watcher thread.
add_library(windows_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/windows_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_watcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_product_config.cpp)
target_include_directories(windows_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(windows_test_support PUBLIC test_support user32)

add_executable(windows_destination_test
  ${CMAKE_CURRENT_LIST_DIR}/windows_destination_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_settings_test.cpp)
target_link_libraries(windows_destination_test PRIVATE
  destination_win32 windows_test_support setup_resources gtest_main)
add_wine_test(windows_destination $<TARGET_FILE:windows_destination_test>)
