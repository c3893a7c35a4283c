# Payload: the builder's checks and round trip, extraction and rollback.
add_executable(payload_builder_test ${CMAKE_CURRENT_LIST_DIR}/payload_builder_test.cpp)
# It also formats what setup.exe would, to show that the limits hold.
target_link_libraries(payload_builder_test PRIVATE payload_builder_checked shell_core driver_core gtest_main)
target_compile_definitions(payload_builder_test PRIVATE SAMPLE_PRODUCT_DIR="${PROJECT_SOURCE_DIR}/product")
host_sanitize(payload_builder_test)
add_test(NAME payload_builder_test COMMAND payload_builder_test)

# The extraction tests link a small payload packed by the real builder.
enable_language(ASM)
include(${PROJECT_SOURCE_DIR}/tests/payload_fixture.cmake)
add_payload_fixture(NAME payload_fixture_host BUILDER payload_builder PAD pad_file)
add_executable(payload_extract_test ${CMAKE_CURRENT_LIST_DIR}/payload_extract_test.cpp)
target_link_libraries(payload_extract_test PRIVATE payload_fixture_host payload_core gtest_main)
target_compile_definitions(payload_extract_test PRIVATE PAYLOAD_FIXTURE_MANIFEST="${payload_fixture_host_MANIFEST}")
host_sanitize(payload_extract_test)
add_test(NAME payload_extract_test COMMAND payload_extract_test)

# The payload section format, both halves.
add_executable(payload_image_test ${CMAKE_CURRENT_LIST_DIR}/payload_image_test.cpp)
target_link_libraries(payload_image_test PRIVATE payload_builder_checked common_text gtest_main)
host_sanitize(payload_image_test)
add_test(NAME payload_image_test COMMAND payload_image_test)
