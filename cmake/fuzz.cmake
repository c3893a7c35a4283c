# Fuzzing half (clang's libFuzzer): its own build tree, so that the host and
# target halves keep their compilers and their build times.
add_subdirectory(fuzz)
