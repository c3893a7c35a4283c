# mksetup: packing into a fake engine, read back by the section parser; the
# command line through the real program.
add_executable(mksetup_test ${CMAKE_CURRENT_LIST_DIR}/mksetup_test.cpp)
target_link_libraries(mksetup_test PRIVATE payload_builder_checked common_text gtest_main)
target_compile_definitions(mksetup_test PRIVATE MKSETUP_EXE="$<TARGET_FILE:mksetup>")
add_dependencies(mksetup_test mksetup)
host_sanitize(mksetup_test)
add_test(NAME mksetup_test COMMAND mksetup_test)
