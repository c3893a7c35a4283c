# The dialog templates under Wine: as compiled, and as this prefix draws them.
add_executable(resources_templates_test ${CMAKE_CURRENT_LIST_DIR}/resources_templates_test.cpp)
target_link_libraries(resources_templates_test PRIVATE setup_resources gtest_main)
# For the captions in tests/user_texts.h.
target_include_directories(resources_templates_test PRIVATE ${PROJECT_SOURCE_DIR})
add_wine_test(resources_templates $<TARGET_FILE:resources_templates_test>)

add_executable(resources_layout_test ${CMAKE_CURRENT_LIST_DIR}/resources_layout_test.cpp)
target_link_libraries(resources_layout_test PRIVATE payload_win32 setup_resources gdi32 gtest_main)
add_wine_test(resources_layout $<TARGET_FILE:resources_layout_test>)
