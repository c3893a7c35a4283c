# A product packed by add_product_installer in a build of its own: a second
# build packs nothing, and a change to any file mksetup read packs again
# (through the depfile it writes), names with blanks, "#" and "$"
# included.
add_test(NAME package_repacks_on_change
  COMMAND ${CMAKE_COMMAND} -DHOST_BINARY_DIR=${HOST_BINARY_DIR}
          -DSETUP_ENGINE=$<TARGET_FILE:setup_engine_exe> -DUNINSTALL_ENGINE=$<TARGET_FILE:uninstall_engine>
          -DPROJECT_DIR=${PROJECT_SOURCE_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/repack
          -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/repack_check.cmake)
set_tests_properties(package_repacks_on_change PROPERTIES TIMEOUT 300)
