# The platform-free half of the destination choice: path texts and the folder
# proposal.
add_executable(destination_text_test ${CMAKE_CURRENT_LIST_DIR}/destination_text_test.cpp)
target_link_libraries(destination_text_test PRIVATE destination_core gtest_main)
host_sanitize(destination_text_test)
add_test(NAME host_destination_text COMMAND destination_text_test)

add_executable(destination_proposal_test ${CMAKE_CURRENT_LIST_DIR}/destination_proposal_test.cpp)
target_link_libraries(destination_proposal_test PRIVATE destination_core gtest_main)
host_sanitize(destination_proposal_test)
add_test(NAME host_destination_proposal COMMAND destination_proposal_test)
