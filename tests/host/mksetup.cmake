# mksetup: packing into a fake engine, read back by the section parser; the
# command line through the real program.
add_executable(mksetup_test ${CMAKE_CURRENT_LIST_DIR}/mksetup_test.cpp)
target_link_libraries(mksetup_test PRIVATE payload_builder_checked common_text gtest_main)
target_compile_definitions(mksetup_test PRIVATE MKSETUP_EXE="$<TARGET_FILE:mksetup>")
add_dependencies(mksetup_test mksetup)
host_sanitize(mksetup_test)
add_test(NAME mksetup_test COMMAND mksetup_test)

# The engines' post-link step: the header move and its refusals, and the
# program that runs it in place.
add_executable(pe_compact_test ${CMAKE_CURRENT_LIST_DIR}/pe_compact_test.cpp
               ${PROJECT_SOURCE_DIR}/tools/pe_compact.cpp)
target_link_libraries(pe_compact_test PRIVATE payload_builder_checked gtest_main)
target_compile_definitions(pe_compact_test PRIVATE
                           COMPACT_PE_HEADERS_EXE="$<TARGET_FILE:compact_pe_headers>")
add_dependencies(pe_compact_test compact_pe_headers)
host_sanitize(pe_compact_test)
add_test(NAME pe_compact_test COMMAND pe_compact_test)
