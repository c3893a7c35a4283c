# The installer's windows under Wine: the dialog templates as compiled, the
# progress window, the destination folder choice and the settings file.
add_library(windows_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/windows_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_watcher.cpp)
target_include_directories(windows_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(windows_test_support PUBLIC user32)

add_executable(windows_templates_test ${CMAKE_CURRENT_LIST_DIR}/windows_templates_test.cpp)
target_link_libraries(windows_templates_test PRIVATE setup_resources gtest_main)
add_wine_test(windows_templates $<TARGET_FILE:windows_templates_test>)

add_executable(windows_progress_test ${CMAKE_CURRENT_LIST_DIR}/windows_progress_test.cpp)
target_link_libraries(windows_progress_test PRIVATE payload_win32 setup_resources gdi32 gtest_main)
add_wine_test(windows_progress $<TARGET_FILE:windows_progress_test>)

add_executable(windows_destination_test
  ${CMAKE_CURRENT_LIST_DIR}/windows_destination_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_settings_test.cpp)
target_link_libraries(windows_destination_test PRIVATE
  destination_win32 windows_test_support setup_resources gtest_main)
add_wine_test(windows_destination $<TARGET_FILE:windows_destination_test>)
