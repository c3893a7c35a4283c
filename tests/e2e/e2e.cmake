# The whole setup.exe, driven under Wine by a robot that plays the user.
add_executable(e2e_robot e2e_robot.cpp robot_session.cpp robot_windows.cpp disk_checks.cpp
               payload_list.cpp png_shot.cpp)
target_include_directories(e2e_robot PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(e2e_robot PRIVATE common_text -Wl,-Bstatic z shell32 gdi32)

# A second product, a test fixture only: other names, offerStartup and
# askUserToClose off, packed by the same function as the sample.
set(QUORLET_BUILT ${CMAKE_CURRENT_BINARY_DIR}/quorlet_files)
add_executable(quorlet_main WIN32 second_product/quorletw.c)
add_executable(quorlet_uninstaller WIN32 second_product/qxuninst.c)
set_target_properties(quorlet_main PROPERTIES OUTPUT_NAME quorletw RUNTIME_OUTPUT_DIRECTORY ${QUORLET_BUILT})
set_target_properties(quorlet_uninstaller PROPERTIES OUTPUT_NAME qxuninst RUNTIME_OUTPUT_DIRECTORY ${QUORLET_BUILT})
add_product_installer(TARGET quorlet_setup
  DESCRIPTION ${CMAKE_CURRENT_SOURCE_DIR}/second_product/quorlet.desc
  FILE_LIST ${CMAKE_CURRENT_SOURCE_DIR}/second_product/files.list
  OUTPUT_NAME setup
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/quorlet
  DEPENDS quorlet_main quorlet_uninstaller)

# The sample packed again, with one byte of its chunk file inverted: the
# assembler finds the damaged copy first on its include path.
set(damaged_dir ${CMAKE_CURRENT_BINARY_DIR}/damaged_chunks)
# The sample's list names its built programs by this folder (see product/).
set(PRODUCT_BUILT ${CMAKE_BINARY_DIR}/product/files)
add_product_installer(TARGET damaged_setup
  DESCRIPTION ${PROJECT_SOURCE_DIR}/product/zelvan.desc
  FILE_LIST ${PROJECT_SOURCE_DIR}/product/files.list
  OUTPUT_NAME setup
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/damaged
  DEPENDS setup)
set(damaged_source_chunks ${CMAKE_CURRENT_BINARY_DIR}/damaged_setup.payload/payload_chunks.bin)
add_custom_command(OUTPUT ${damaged_dir}/payload_chunks.bin
  COMMAND ${CMAKE_COMMAND} -DIN=${damaged_source_chunks} -DOUT=${damaged_dir}/payload_chunks.bin
          -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/damage_chunks.cmake
  DEPENDS ${damaged_source_chunks} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/damage_chunks.cmake
  COMMENT "Damaging a copy of the sample's chunk file"
  VERBATIM)
target_compile_options(damaged_setup_payload BEFORE PRIVATE $<$<COMPILE_LANGUAGE:ASM>:-Wa,-I${damaged_dir}>)
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/damaged_setup.payload/payload_chunks.S
             APPEND PROPERTY OBJECT_DEPENDS ${damaged_dir}/payload_chunks.bin)

set(sample_setup $<TARGET_FILE:setup>)
set(sample_manifest ${SAMPLE_PAYLOAD_MANIFEST})
set(robot $<TARGET_FILE:e2e_robot>)

# name, installer, manifest of the packed files
set(e2e_cases
  "cancel|${sample_setup}|${sample_manifest}"
  "windows-directory|${sample_setup}|${sample_manifest}"
  "file-as-folder|${sample_setup}|${sample_manifest}"
  "missing-parent|${sample_setup}|${sample_manifest}"
  "existing-folder|${sample_setup}|${sample_manifest}"
  "no-home-variables|${sample_setup}|${sample_manifest}"
  "proposed-folder-exists|${sample_setup}|${sample_manifest}"
  "home-folder-exists|${sample_setup}|${sample_manifest}"
  "stored-folder-exists|${sample_setup}|${sample_manifest}"
  "stored-windows-directory|${sample_setup}|${sample_manifest}"
  "stored-relative-folder|${sample_setup}|${sample_manifest}"
  "startup-yes|${sample_setup}|${sample_manifest}"
  "start-product|${sample_setup}|${sample_manifest}"
  "cannot-create-file|${sample_setup}|${sample_manifest}"
  "damaged-payload|$<TARGET_FILE:damaged_setup>|${damaged_setup_PAYLOAD_MANIFEST}"
  "install-twice|${sample_setup}|${sample_manifest}"
  "second-product|$<TARGET_FILE:quorlet_setup>|${quorlet_setup_PAYLOAD_MANIFEST}"
  "failed-over-earlier|${sample_setup}|${sample_manifest}"
  "locked-file|${sample_setup}|${sample_manifest}")
foreach(entry IN LISTS e2e_cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 installer)
  list(GET fields 2 manifest)
  add_wine_test(e2e_${name} ${robot} case ${name} ${installer} ${manifest})
endforeach()

# A full disk needs a drive of its own: a small tmpfs mapped to T: for the
# length of the case. Skipped (77) where mounting is not allowed.
add_test(NAME e2e_disk-full
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/with_small_drive.sh ${WINE_STATE_DIR} t
          ${CMAKE_CROSSCOMPILING_EMULATOR} ${robot} case disk-full ${sample_setup} ${sample_manifest} T:)
set_tests_properties(e2e_disk-full PROPERTIES
  FIXTURES_REQUIRED wine RESOURCE_LOCK wine_prefix TIMEOUT 600 SKIP_RETURN_CODE 77)
