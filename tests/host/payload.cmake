# Payload: the builder's checks and round trip, extraction and rollback, the
# engine's loader.
add_executable(payload_builder_test ${CMAKE_CURRENT_LIST_DIR}/payload_builder_test.cpp)
# It also formats what setup.exe would, to show that the limits hold.
target_link_libraries(payload_builder_test PRIVATE payload_section_packer shell_core driver_core gtest_main)
target_compile_definitions(payload_builder_test PRIVATE SAMPLE_PRODUCT_DIR="${PROJECT_SOURCE_DIR}/product")
host_sanitize(payload_builder_test)
add_test(NAME payload_builder_test COMMAND payload_builder_test)

# Payload sections made in memory by the packer's own code.
add_library(payload_section_packer STATIC ${CMAKE_CURRENT_LIST_DIR}/payload_section_packer.cpp)
target_link_libraries(payload_section_packer PUBLIC payload_builder_checked gtest)
host_sanitize(payload_section_packer)

# The extraction tests read a small payload, packed in memory and loaded by
# the engine's loader.
include(${PROJECT_SOURCE_DIR}/tests/payload_fixture.cmake)
add_payload_fixture(NAME payload_fixture_host PAD pad_file)
add_executable(payload_extract_test ${CMAKE_CURRENT_LIST_DIR}/payload_extract_test.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/payload_fixture_host.cpp)
target_link_libraries(payload_extract_test PRIVATE payload_section_packer payload_core gtest_main)
target_compile_definitions(payload_extract_test PRIVATE PAYLOAD_FIXTURE_MANIFEST="${payload_fixture_host_MANIFEST}")
add_dependencies(payload_extract_test payload_fixture_host)
host_sanitize(payload_extract_test)
add_test(NAME payload_extract_test COMMAND payload_extract_test)

# The payload section format, both halves.
add_executable(payload_image_test ${CMAKE_CURRENT_LIST_DIR}/payload_image_test.cpp)
target_link_libraries(payload_image_test PRIVATE payload_builder_checked common_text gtest_main)
host_sanitize(payload_image_test)
add_test(NAME payload_image_test COMMAND payload_image_test)

# The engine's loader: a section to tables, and what it refuses.
add_executable(payload_loader_test ${CMAKE_CURRENT_LIST_DIR}/payload_loader_test.cpp)
target_link_libraries(payload_loader_test PRIVATE payload_section_packer payload_core gtest_main)
host_sanitize(payload_loader_test)
add_test(NAME payload_loader_test COMMAND payload_loader_test)

# Both compression methods through mksetup's writer, its reader and the
# engine's extraction; a damaged LZMA stream and its rollback.
add_executable(solid_payload_test ${CMAKE_CURRENT_LIST_DIR}/solid_payload_test.cpp)
target_link_libraries(solid_payload_test PRIVATE payload_builder_checked payload_core gtest_main)
# Fixtures of the x86 filter's verdicts: the DLL stripped and whole (its
# debug sections are data full of E8 bytes), and the sample product's filler.
set(x86_filler ${CMAKE_CURRENT_BINARY_DIR}/x86_filler.bin)
add_custom_command(OUTPUT ${x86_filler} COMMAND pad_file --out ${x86_filler} --size 90000 --seed 7
                   DEPENDS pad_file VERBATIM)
add_custom_target(x86_filler DEPENDS ${x86_filler})
target_compile_definitions(solid_payload_test PRIVATE X86_SAMPLE_PE="${x86_sample_pe}"
                           X86_DEBUG_PE="${X86_SAMPLE_DLL}" X86_FILLER="${x86_filler}")
add_dependencies(solid_payload_test x86_sample_pe x86_filler)
host_sanitize(solid_payload_test)
add_test(NAME solid_payload_test COMMAND solid_payload_test)
