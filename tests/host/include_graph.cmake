# The folders depend on each other one way only (see the rules in the script).
add_test(NAME include_graph
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/scripts/check_include_graph.cmake)
# And it sees what the CMake files build, not only what the sources include.
add_test(NAME include_graph_catches
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/tests/support/include_graph_catches.cmake)
