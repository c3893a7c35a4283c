# The whole setup.exe, driven under Wine by a robot that plays the user.
add_executable(e2e_robot e2e_robot.cpp robot_session.cpp robot_windows.cpp payload_list.cpp png_shot.cpp)
target_include_directories(e2e_robot PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(e2e_robot PRIVATE test_support common_text -Wl,-Bstatic z shell32 gdi32)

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

# The sample's setup program copied with one byte of a chunk inside its
# payload section inverted: as damaged in transit (the section's checksum
# no longer matches), and resealed as a hand-made section would be (only
# the chunk's own check during extraction can tell).
get_target_property(sample_setup_exe setup SETUP_PATH)
set(damaged_setup_exe ${CMAKE_CURRENT_BINARY_DIR}/damaged/setup.exe)
set(resealed_setup_exe ${CMAKE_CURRENT_BINARY_DIR}/resealed/setup.exe)
add_custom_command(OUTPUT ${damaged_setup_exe}
  COMMAND ${CMAKE_COMMAND} -DIN=${sample_setup_exe} -DOUT=${damaged_setup_exe}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/damage_chunks.cmake
  DEPENDS setup ${sample_setup_exe} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/damage_chunks.cmake
  COMMENT "Damaging a chunk of a copy of the sample's setup program"
  VERBATIM)
add_custom_command(OUTPUT ${resealed_setup_exe}
  COMMAND ${CMAKE_COMMAND} -DIN=${sample_setup_exe} -DOUT=${resealed_setup_exe} -DRESEAL=ON
          -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/damage_chunks.cmake
  DEPENDS setup ${sample_setup_exe} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/damage_chunks.cmake
  COMMENT "Damaging a chunk of a copy of the sample's setup program, checksum written again"
  VERBATIM)
add_custom_target(damaged_setup ALL DEPENDS ${damaged_setup_exe} ${resealed_setup_exe})

# A third product packaged outside the tree by the installed mksetup alone
# (tests/e2e/scripts/package_installed.sh), before the case that installs it.
set(third_dir ${CMAKE_CURRENT_BINARY_DIR}/third)
add_test(NAME e2e_package_third
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/package_installed.sh ${CMAKE_BINARY_DIR}/..
          $<TARGET_FILE:quorlet_main> $<TARGET_FILE:quorlet_uninstaller> ${third_dir})
set_tests_properties(e2e_package_third PROPERTIES FIXTURES_SETUP third_product TIMEOUT 300)

# The sample packed again with both executables signed through mksetup
# --finalize and osslsigncode (scripts/package_signed.sh), before the case
# that installs it.
set(signed_dir ${CMAKE_CURRENT_BINARY_DIR}/signed)
add_test(NAME e2e_package_signed
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/package_signed.sh ${HOST_BINARY_DIR}/tools/mksetup
          $<TARGET_FILE:setup_engine_exe> $<TARGET_FILE:uninstall_engine>
          ${PROJECT_SOURCE_DIR}/product/zelvan.desc ${SAMPLE_PAYLOAD_LIST} ${PROJECT_SOURCE_DIR}/product
          ${SAMPLE_PAYLOAD_MANIFEST} ${signed_dir})
set_tests_properties(e2e_package_signed PROPERTIES FIXTURES_SETUP signed_product TIMEOUT 300)

# The sample packed again as one solid LZMA stream, its programs through the
# x86 filter: the same files, installed by the same engine.
set(lzma_setup_exe ${CMAKE_CURRENT_BINARY_DIR}/lzma/setup.exe)
add_custom_command(OUTPUT ${lzma_setup_exe}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/lzma
  COMMAND ${HOST_BINARY_DIR}/tools/mksetup -q --lzma --engine $<TARGET_FILE:setup_engine_exe>
          --uninstall-engine $<TARGET_FILE:uninstall_engine> --base ${PROJECT_SOURCE_DIR}/product
          ${PROJECT_SOURCE_DIR}/product/zelvan.desc ${SAMPLE_PAYLOAD_LIST} -o ${lzma_setup_exe}
  COMMAND ${HOST_BINARY_DIR}/tools/mksetup --test ${lzma_setup_exe}
  DEPENDS setup ${sample_setup_exe} setup_engine_exe uninstall_engine ${HOST_BINARY_DIR}/tools/mksetup
  COMMENT "Packing the sample as one LZMA stream"
  VERBATIM)
add_custom_target(lzma_setup ALL DEPENDS ${lzma_setup_exe})

# The installers a case can name, with the manifests of what they pack.
set(e2e_setup_sample $<TARGET_PROPERTY:setup,SETUP_PATH>)
set(e2e_manifest_sample ${SAMPLE_PAYLOAD_MANIFEST})
set(e2e_setup_damaged ${damaged_setup_exe})
set(e2e_manifest_damaged ${SAMPLE_PAYLOAD_MANIFEST})
set(e2e_setup_resealed ${resealed_setup_exe})
set(e2e_manifest_resealed ${SAMPLE_PAYLOAD_MANIFEST})
set(e2e_setup_second $<TARGET_PROPERTY:quorlet_setup,SETUP_PATH>)
set(e2e_manifest_second ${quorlet_setup_PAYLOAD_MANIFEST})
set(e2e_setup_third ${third_dir}/setup.exe)
set(e2e_manifest_third ${third_dir}/payload_files.txt)
set(e2e_setup_signedsample ${signed_dir}/setup.exe)
set(e2e_manifest_signedsample ${signed_dir}/payload_files.txt)
set(e2e_setup_lzmasample ${lzma_setup_exe})
set(e2e_manifest_lzmasample ${SAMPLE_PAYLOAD_MANIFEST})
set(robot $<TARGET_FILE:e2e_robot>)

# The cases come from the list that the robot's table is checked against
# when it compiles; an edit to the list configures again.
set(e2e_case_list ${CMAKE_CURRENT_SOURCE_DIR}/e2e_cases.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${e2e_case_list})
file(STRINGS ${e2e_case_list} e2e_case_lines REGEX "^[ \t]*E2E_CASE")
if(NOT e2e_case_lines)
  message(FATAL_ERROR "${e2e_case_list} lists no case")
endif()
foreach(line IN LISTS e2e_case_lines)
  if(NOT line MATCHES "^E2E_CASE\\(\"([a-z0-9-]+)\", ([a-z]+), \"([A-Z]?)\"\\)$")
    message(FATAL_ERROR "${e2e_case_list}: cannot read the case line '${line}'")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(installer "${CMAKE_MATCH_2}")
  set(drive "${CMAKE_MATCH_3}")
  if(NOT DEFINED e2e_setup_${installer})
    message(FATAL_ERROR "${e2e_case_list}: case ${name} names no known installer ('${installer}')")
  endif()
  set(run_case ${robot} case ${name} ${e2e_setup_${installer}} ${e2e_manifest_${installer}})
  if("${drive}" STREQUAL "" AND installer STREQUAL "signedsample")
    # The robot leaves the installed uninstaller beside the manifest; its
    # signature is checked once the case has passed.
    add_test(NAME e2e_${name}
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/verify_installed_signature.sh
              ${signed_dir}/installed-qxuninst.exe ${signed_dir}/cert.pem
              ${CMAKE_CROSSCOMPILING_EMULATOR} ${run_case})
    set_tests_properties(e2e_${name} PROPERTIES
      FIXTURES_REQUIRED "wine;signed_product" RESOURCE_LOCK wine_prefix TIMEOUT 600)
  elseif("${drive}" STREQUAL "")
    add_wine_test(e2e_${name} ${run_case})
    if(installer STREQUAL "third")
      set_property(TEST e2e_${name} APPEND PROPERTY FIXTURES_REQUIRED third_product)
    endif()
  else()
    # A full disk needs a drive of its own: a small tmpfs mapped to the
    # letter for the length of the case. Skipped (77) where mounting is not
    # allowed.
    add_test(NAME e2e_${name}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with_small_drive.sh ${WINE_STATE_DIR} ${drive} 4m
              ${CMAKE_CROSSCOMPILING_EMULATOR} ${run_case})
    set_tests_properties(e2e_${name} PROPERTIES
      FIXTURES_REQUIRED wine RESOURCE_LOCK wine_prefix TIMEOUT 600 SKIP_RETURN_CODE 77)
  endif()
endforeach()
