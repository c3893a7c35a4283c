# Payload under Wine: the extraction tests of the host half on the Windows C
# runtime, and the sample product's payload unpacked and compared.
include(${PROJECT_SOURCE_DIR}/tests/payload_fixture.cmake)
add_payload_fixture(NAME payload_fixture_win32 BUILDER ${PAYLOAD_BUILDER} PAD ${HOST_BINARY_DIR}/tools/pad_file)
add_executable(payload_extract_test_win32 ${PROJECT_SOURCE_DIR}/tests/host/payload_extract_test.cpp)
target_link_libraries(payload_extract_test_win32 PRIVATE payload_fixture_win32 payload_core gtest_main)
target_compile_definitions(payload_extract_test_win32 PRIVATE
  PAYLOAD_FIXTURE_MANIFEST="${payload_fixture_win32_MANIFEST}")
add_wine_test(payload_extract_test_win32 $<TARGET_FILE:payload_extract_test_win32>)

add_executable(payload_sample_test ${CMAKE_CURRENT_LIST_DIR}/payload_sample_test.cpp)
target_link_libraries(payload_sample_test PRIVATE setup_payload payload_core gtest_main)
target_compile_definitions(payload_sample_test PRIVATE SAMPLE_PAYLOAD_MANIFEST="${SAMPLE_PAYLOAD_MANIFEST}")
add_wine_test(payload_sample_test $<TARGET_FILE:payload_sample_test>)

# The same extraction against a real full disk (mounts a tmpfs: needs root).
add_test(NAME payload_full_disk_win32
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/payload_full_disk.sh ${WINE_STATE_DIR} $<TARGET_FILE:payload_extract_test_win32>)
set_tests_properties(payload_full_disk_win32 PROPERTIES
  FIXTURES_REQUIRED wine RESOURCE_LOCK wine_prefix TIMEOUT 300 SKIP_RETURN_CODE 77)

add_executable(payload_sample_programs_test ${CMAKE_CURRENT_LIST_DIR}/payload_sample_programs_test.cpp)
target_link_libraries(payload_sample_programs_test PRIVATE gtest_main)
target_compile_definitions(payload_sample_programs_test PRIVATE SAMPLE_PROGRAMS_DIR="${SAMPLE_PROGRAMS_DIR}")
add_dependencies(payload_sample_programs_test setup)
add_wine_test(payload_sample_programs_test $<TARGET_FILE:payload_sample_programs_test>)

# The progress window as the user sees it.
add_executable(payload_progress_window_test ${CMAKE_CURRENT_LIST_DIR}/payload_progress_window_test.cpp)
target_link_libraries(payload_progress_window_test PRIVATE payload_win32 setup_resources gdi32 gtest_main)
add_wine_test(payload_progress_window $<TARGET_FILE:payload_progress_window_test>)
