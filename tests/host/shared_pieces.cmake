# Identical pieces stored once: mksetup's writer, every reader of a packed
# file and the engine's extraction, natively.
add_executable(shared_pieces_test ${CMAKE_CURRENT_LIST_DIR}/shared_pieces_test.cpp)
target_link_libraries(shared_pieces_test PRIVATE payload_builder_checked payload_core gtest_main)
host_sanitize(shared_pieces_test)
add_test(NAME shared_pieces_test COMMAND shared_pieces_test)
