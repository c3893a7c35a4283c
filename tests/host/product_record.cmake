# The product check: the same records through every reader of one.
add_executable(product_record_test ${CMAKE_CURRENT_LIST_DIR}/product_record_test.cpp)
target_link_libraries(product_record_test PRIVATE payload_section_packer payload_core uninstall_core
                                                  gtest_main)
host_sanitize(product_record_test)
add_test(NAME product_record_test COMMAND product_record_test)
