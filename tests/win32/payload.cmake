# Payload under Wine: the extraction tests of the host half on the Windows C
# runtime, the sample product's payload unpacked and compared, and the
# progress window. The extraction tests are packed by mksetup like a setup
# program and load their payload from their own section.
include(${PROJECT_SOURCE_DIR}/tests/payload_fixture.cmake)
add_payload_fixture(NAME payload_fixture_win32 PAD ${HOST_BINARY_DIR}/tools/pad_file)
add_executable(payload_extract_test_win32 ${PROJECT_SOURCE_DIR}/tests/host/payload_extract_test.cpp
                                          payload_fixture_own.cpp)
target_link_libraries(payload_extract_test_win32 PRIVATE payload_win32 gtest_main)
target_compile_definitions(payload_extract_test_win32 PRIVATE
  PAYLOAD_FIXTURE_MANIFEST="${payload_fixture_win32_MANIFEST}")
pack_test_program(TARGET payload_extract_test_win32
  DESCRIPTION ${payload_fixture_win32_DESCRIPTION} FILE_LIST ${payload_fixture_win32_LIST}
  DEPENDS payload_fixture_win32)
add_wine_test(payload_extract_test_win32 ${payload_extract_test_win32_PACKED})

# The sample's own list and sources, packed into the test program.
add_executable(payload_sample_test ${CMAKE_CURRENT_LIST_DIR}/payload_sample_test.cpp
                                   payload_fixture_own.cpp)
target_link_libraries(payload_sample_test PRIVATE payload_win32 gtest_main)
target_compile_definitions(payload_sample_test PRIVATE SAMPLE_PAYLOAD_MANIFEST="${SAMPLE_PAYLOAD_MANIFEST}")
pack_test_program(TARGET payload_sample_test
  DESCRIPTION ${PROJECT_SOURCE_DIR}/product/zelvan.desc FILE_LIST ${SAMPLE_PAYLOAD_LIST}
  BASE ${PROJECT_SOURCE_DIR}/product DEPENDS setup)
add_wine_test(payload_sample_test ${payload_sample_test_PACKED})

# The same extraction against a real full disk: a 64 KB drive P: of its own.
add_test(NAME payload_full_disk_win32
  COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with_small_drive.sh ${WINE_STATE_DIR} p 64k
          env "PAYLOAD_FULL_DISK=P:\\" ${CMAKE_CROSSCOMPILING_EMULATOR}
          ${payload_extract_test_win32_PACKED} --gtest_filter=ExtractTest.FullDisk*)
set_tests_properties(payload_full_disk_win32 PROPERTIES
  FIXTURES_REQUIRED wine RESOURCE_LOCK wine_prefix TIMEOUT 300 SKIP_RETURN_CODE 77)

add_executable(payload_sample_programs_test ${CMAKE_CURRENT_LIST_DIR}/payload_sample_programs_test.cpp)
target_link_libraries(payload_sample_programs_test PRIVATE test_support gtest_main)
target_compile_definitions(payload_sample_programs_test PRIVATE SAMPLE_PROGRAMS_DIR="${SAMPLE_PROGRAMS_DIR}")
add_dependencies(payload_sample_programs_test setup)
add_wine_test(payload_sample_programs_test $<TARGET_FILE:payload_sample_programs_test>)

# The progress window, shown and updated as the extraction does.
add_executable(payload_progress_window_test ${CMAKE_CURRENT_LIST_DIR}/payload_progress_window_test.cpp)
target_link_libraries(payload_progress_window_test PRIVATE payload_win32 setup_resources gdi32 gtest_main)
add_wine_test(payload_progress_window $<TARGET_FILE:payload_progress_window_test>)

# A setup program without its payload, or with a damaged one, refuses to run:
# the bare engine, and a copy of the sample's setup program whose payload
# section lost its signature.
get_target_property(sample_setup_exe setup SETUP_PATH)
set(unsigned_setup ${CMAKE_CURRENT_BINARY_DIR}/unsigned/setup.exe)
add_custom_command(OUTPUT ${unsigned_setup}
  COMMAND ${CMAKE_COMMAND} -DIN=${sample_setup_exe} -DOUT=${unsigned_setup} -DWHAT=signature
          -P ${PROJECT_SOURCE_DIR}/tests/e2e/scripts/damage_chunks.cmake
  DEPENDS setup ${sample_setup_exe} ${PROJECT_SOURCE_DIR}/tests/e2e/scripts/damage_chunks.cmake
  COMMENT "Damaging the payload signature of a copy of the sample's setup program"
  VERBATIM)
# And one with a single bit of a payload path flipped ("readme.txt" becomes
# "readmd.txt"): tables that parse, a name that passes every path rule, and
# a checksum that no longer holds.
set(flipped_setup ${CMAKE_CURRENT_BINARY_DIR}/flipped/setup.exe)
add_custom_command(OUTPUT ${flipped_setup}
  COMMAND ${CMAKE_COMMAND} -DIN=${sample_setup_exe} -DOUT=${flipped_setup} -DWHAT=path
          -P ${PROJECT_SOURCE_DIR}/tests/e2e/scripts/damage_chunks.cmake
  DEPENDS setup ${sample_setup_exe} ${PROJECT_SOURCE_DIR}/tests/e2e/scripts/damage_chunks.cmake
  COMMENT "Flipping a bit of a payload path in a copy of the sample's setup program"
  VERBATIM)
add_custom_target(unsigned_setup ALL DEPENDS ${unsigned_setup} ${flipped_setup})
add_executable(payload_unusable_test ${CMAKE_CURRENT_LIST_DIR}/payload_unusable_test.cpp)
target_link_libraries(payload_unusable_test PRIVATE test_support gtest_main)
target_compile_definitions(payload_unusable_test PRIVATE
  BARE_ENGINE="$<TARGET_FILE:setup_engine_exe>" UNSIGNED_SETUP="${unsigned_setup}"
  FLIPPED_PATH_SETUP="${flipped_setup}")
add_dependencies(payload_unusable_test unsigned_setup setup_engine_exe)
add_wine_test(payload_unusable_test $<TARGET_FILE:payload_unusable_test>)
