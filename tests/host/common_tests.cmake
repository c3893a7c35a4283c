add_executable(common_text_test ${CMAKE_CURRENT_LIST_DIR}/common_text_test.cpp)
target_link_libraries(common_text_test PRIVATE common_text gtest_main)
host_sanitize(common_text_test)
add_test(NAME host_common_text COMMAND common_text_test)

# The payload path rule shared by mksetup, its readers and the engine.
add_executable(common_paths_test ${CMAKE_CURRENT_LIST_DIR}/common_paths_test.cpp)
target_link_libraries(common_paths_test PRIVATE common_text gtest_main)
host_sanitize(common_paths_test)
add_test(NAME host_common_paths COMMAND common_paths_test)

# The one chunk inflater of the engine and of every reader.
add_executable(common_inflate_test ${CMAKE_CURRENT_LIST_DIR}/common_inflate_test.cpp)
target_link_libraries(common_inflate_test PRIVATE common_inflate gtest_main)
host_sanitize(common_inflate_test)
add_test(NAME host_common_inflate COMMAND common_inflate_test)

# The x86 branch filter, checked against liblzma's own and on a real PE: one
# of Wine's 32-bit DLLs, stripped, since the debug information they carry
# would otherwise be most of the file.
find_path(LIBLZMA_INCLUDE_DIR lzma.h REQUIRED)
find_library(LIBLZMA_LIBRARY lzma REQUIRED)
find_file(X86_SAMPLE_DLL msvcrt.dll PATHS /usr/lib/i386-linux-gnu/wine/i386-windows NO_DEFAULT_PATH REQUIRED)
find_program(MINGW_STRIP i686-w64-mingw32-strip REQUIRED)
set(x86_sample_pe ${CMAKE_CURRENT_BINARY_DIR}/x86_sample.dll)
add_custom_command(OUTPUT ${x86_sample_pe} COMMAND ${MINGW_STRIP} -o ${x86_sample_pe} ${X86_SAMPLE_DLL}
                   DEPENDS ${X86_SAMPLE_DLL} VERBATIM)
add_custom_target(x86_sample_pe DEPENDS ${x86_sample_pe})
add_executable(x86_filter_test ${CMAKE_CURRENT_LIST_DIR}/x86_filter_test.cpp)
add_dependencies(x86_filter_test x86_sample_pe)
target_include_directories(x86_filter_test PRIVATE ${LIBLZMA_INCLUDE_DIR})
target_link_libraries(x86_filter_test PRIVATE common_text ${LIBLZMA_LIBRARY} gtest_main)
target_compile_definitions(x86_filter_test PRIVATE X86_SAMPLE_PE="${x86_sample_pe}")
host_sanitize(x86_filter_test)
add_test(NAME host_x86_filter COMMAND x86_filter_test)
