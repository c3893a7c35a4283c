# The sample product's uninstaller, made by the packer from the sample's
# description and list, run as its own process against folders laid out like
# an installation.
set(sample_uninstaller_dir ${CMAKE_CURRENT_BINARY_DIR}/sample_uninstaller)
set(sample_uninstaller ${sample_uninstaller_dir}/qxuninst.exe)
# The list names the sample's built programs by this folder (see product/).
set(PRODUCT_BUILT ${CMAKE_BINARY_DIR}/product/files)
configure_file(${PROJECT_SOURCE_DIR}/product/files.list ${sample_uninstaller_dir}/files.list @ONLY)
add_custom_command(OUTPUT ${sample_uninstaller}
  COMMAND ${HOST_BINARY_DIR}/tools/mksetup -q --uninstall-engine $<TARGET_FILE:uninstall_engine>
          --uninstaller-out ${sample_uninstaller} --base ${PROJECT_SOURCE_DIR}/product
          ${PROJECT_SOURCE_DIR}/product/zelvan.desc ${sample_uninstaller_dir}/files.list
  DEPENDS uninstall_engine setup ${HOST_BINARY_DIR}/tools/mksetup
          ${PROJECT_SOURCE_DIR}/product/zelvan.desc ${sample_uninstaller_dir}/files.list
  COMMENT "Making the sample product's uninstaller"
  VERBATIM)
add_custom_target(sample_uninstaller ALL DEPENDS ${sample_uninstaller})

# The second product's, which closes running copies itself and offers no
# Startup item.
set(second_uninstaller ${sample_uninstaller_dir}/quorlet_qxuninst.exe)
set(second_product ${PROJECT_SOURCE_DIR}/tests/e2e/second_product)
add_custom_command(OUTPUT ${second_uninstaller}
  COMMAND ${HOST_BINARY_DIR}/tools/mksetup -q --uninstall-engine $<TARGET_FILE:uninstall_engine>
          --uninstaller-out ${second_uninstaller} --base ${second_product}
          ${second_product}/quorlet.desc ${CMAKE_CURRENT_LIST_DIR}/second_product_uninstall.list
  DEPENDS uninstall_engine ${HOST_BINARY_DIR}/tools/mksetup ${second_product}/quorlet.desc
          ${CMAKE_CURRENT_LIST_DIR}/second_product_uninstall.list
  COMMENT "Making the second product's uninstaller"
  VERBATIM)
add_custom_target(second_uninstaller ALL DEPENDS ${second_uninstaller})

add_executable(uninstall_test ${CMAKE_CURRENT_LIST_DIR}/uninstall_test.cpp
               ${PROJECT_SOURCE_DIR}/tests/e2e/payload_list.cpp)
target_link_libraries(uninstall_test PRIVATE shell_test_support windows_test_support gtest)
add_dependencies(uninstall_test sample_uninstaller second_uninstaller shell_window_helper)
add_wine_test(uninstall_test $<TARGET_FILE:uninstall_test> ${sample_uninstaller}
              ${second_uninstaller} $<TARGET_FILE:uninstall_engine> ${SAMPLE_PAYLOAD_MANIFEST}
              ${second_product})
