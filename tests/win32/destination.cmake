# The destination choice under Wine: the folder dialog and the checks of the
# proposed folder, the long form of a path, and the settings file.
add_executable(destination_dialog_test
  ${CMAKE_CURRENT_LIST_DIR}/destination_dialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/destination_settings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/destination_full_path_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/destination_folder_create_test.cpp)
target_link_libraries(destination_dialog_test PRIVATE
  destination_win32 windows_test_support setup_resources gtest_main)
add_wine_test(destination_dialog $<TARGET_FILE:destination_dialog_test>)
