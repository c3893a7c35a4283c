# Both engines load on Windows 95 and NT 4.0: every function they import is in
# the table of functions those systems export. Reads the built files only, so
# it needs no Wine.
add_test(NAME engine_imports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
          -DTABLE=${PROJECT_SOURCE_DIR}/tests/win95_nt4_imports.txt
          "-DENGINES=$<TARGET_FILE:setup_engine_exe>;$<TARGET_FILE:uninstall_engine>"
          -P ${PROJECT_SOURCE_DIR}/scripts/check_engine_imports.cmake)
