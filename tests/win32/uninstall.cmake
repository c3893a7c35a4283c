# The uninstaller engine, given the sample product's list, run as its own
# process against folders laid out like an installation.
set(sample_uninstaller ${CMAKE_CURRENT_BINARY_DIR}/sample_uninstaller/qxuninst.exe)
add_custom_command(OUTPUT ${sample_uninstaller}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/sample_uninstaller
  COMMAND ${HOST_BINARY_DIR}/tests/host/uninstaller_fixture $<TARGET_FILE:uninstall_engine>
          ${PROJECT_SOURCE_DIR}/product/zelvan.desc ${PROJECT_SOURCE_DIR}/product/files.list
          ${sample_uninstaller}
  DEPENDS uninstall_engine ${HOST_BINARY_DIR}/tests/host/uninstaller_fixture
          ${PROJECT_SOURCE_DIR}/product/zelvan.desc ${PROJECT_SOURCE_DIR}/product/files.list
  COMMENT "Making the sample product's uninstaller"
  VERBATIM)
add_custom_target(sample_uninstaller ALL DEPENDS ${sample_uninstaller})

add_executable(uninstall_test ${CMAKE_CURRENT_LIST_DIR}/uninstall_test.cpp
               ${PROJECT_SOURCE_DIR}/tests/e2e/payload_list.cpp)
target_link_libraries(uninstall_test PRIVATE shell_test_support windows_test_support gtest)
add_dependencies(uninstall_test sample_uninstaller)
add_wine_test(uninstall_test $<TARGET_FILE:uninstall_test> ${sample_uninstaller}
              $<TARGET_FILE:uninstall_engine> ${SAMPLE_PAYLOAD_MANIFEST})
