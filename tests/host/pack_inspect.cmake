# Reading a packed setup.exe back: --list, --test and --extract over files
# the tests write, good, damaged and crafted.
add_executable(pack_inspect_test ${CMAKE_CURRENT_LIST_DIR}/pack_inspect_test.cpp)
target_link_libraries(pack_inspect_test PRIVATE payload_builder_checked gtest_main)
host_sanitize(pack_inspect_test)
add_test(NAME pack_inspect_test COMMAND pack_inspect_test)
target_compile_definitions(pack_inspect_test PRIVATE SAMPLE_PRODUCT_DIR="${PROJECT_SOURCE_DIR}/product")
