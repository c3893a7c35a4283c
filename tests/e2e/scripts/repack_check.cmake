# Builds the product of tests/e2e/repack/ with the project's
# add_product_installer, then checks that a second build packs nothing and
# that changing any file mksetup read (a source whose name holds a blank,
# "#" or "$", the description, a file added deep below a folder source)
# packs again, and that the manifest mksetup writes with the setup names
# each file below the folder source, the new one included. Not ":": CMake
# 3.25 reads "\:" in a depfile as "/:", and writes a ":" back unescaped into
# the rules it gives make, which then stops on them, whichever way the
# depfile spells it.
#   cmake -DHOST_BINARY_DIR=... -DSETUP_ENGINE=... -DUNINSTALL_ENGINE=...
#         -DPROJECT_DIR=<tree> -DWORK=<scratch folder> -P repack_check.cmake
foreach(needed HOST_BINARY_DIR SETUP_ENGINE UNINSTALL_ENGINE PROJECT_DIR WORK)
  if(NOT DEFINED ${needed})
    message(FATAL_ERROR "repack_check: -D${needed}= is required")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
set(product "${WORK}/pro duct")
set(build ${WORK}/build)
file(MAKE_DIRECTORY "${product}/man pages/sub dir" ${build})
file(WRITE "${product}/pro duct.desc"
  "groupName = \"Repack\"\ndisplayName = \"Repack 1.0\"\nsettingsFileName = \"repack.ini\"\n"
  "offerStartup = 0\nstartupQuestion = \"\"\nmainProgram = \"read me.txt\"\n"
  "startupArguments = \"\"\naskUserToClose = 0\nstartupMinimized = 0\n")
set(sources "read me.txt" "hash#1.txt" "cost$1.txt")
foreach(source IN LISTS sources)
  file(WRITE "${product}/${source}" "${source}\r\n")
endforeach()
file(WRITE "${product}/man pages/a.txt" "a\r\n")
file(WRITE "${product}/man pages/sub dir/b.txt" "b\r\n")
file(WRITE "${product}/file list.txt"
  "\"read me.txt\" \"read me.txt\"\nhash.txt hash#1.txt\ncost.txt cost$1.txt\n"
  "man \"man pages\"\nqxuninst.exe <uninstaller>\n")

function(run_build what result_var)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} RESULT_VARIABLE code
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "repack_check: the build ${what} failed:\n${out}")
  endif()
  if(out MATCHES "Packing setup")
    set(${result_var} packed PARENT_SCOPE)
  else()
    set(${result_var} "not packed" PARENT_SCOPE)
  endif()
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${PROJECT_DIR}/tests/e2e/repack -B ${build}
                        -G "Unix Makefiles" -DHOST_BINARY_DIR=${HOST_BINARY_DIR}
                        -DSETUP_ENGINE=${SETUP_ENGINE} -DUNINSTALL_ENGINE=${UNINSTALL_ENGINE}
                        -DPACKAGE_PRODUCT=${PROJECT_DIR}/cmake/package_product.cmake
                        "-DPRODUCT_DIR=${product}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "repack_check: configuring failed:\n${out}")
endif()
set(failures "")
run_build("from scratch" first)
if(NOT first STREQUAL "packed" OR NOT EXISTS ${build}/setup.exe)
  string(APPEND failures "the first build made no setup.exe\n")
endif()
# The manifest, as the packer resolved the list: the folder source as its
# files, the built uninstaller as the file written beside the payload.
set(manifest ${build}/setup.payload/payload_files.txt)
function(expect_manifest what expected)
  if(NOT EXISTS ${manifest})
    set(failures "${failures}${what}: no manifest\n" PARENT_SCOPE)
    return()
  endif()
  file(READ ${manifest} listed)
  if(NOT listed STREQUAL expected)
    set(failures "${failures}${what}: the manifest is\n${listed}instead of\n${expected}" PARENT_SCOPE)
  endif()
endfunction()
set(tab "\t")
set(listed_text
  "read me.txt${tab}${product}/read me.txt\n"
  "hash.txt${tab}${product}/hash#1.txt\n"
  "cost.txt${tab}${product}/cost$1.txt\n"
  "man/a.txt${tab}${product}/man pages/a.txt\n"
  "man/sub dir/b.txt${tab}${product}/man pages/sub dir/b.txt\n")
set(uninstaller_line "qxuninst.exe${tab}${build}/setup.payload/uninstaller/qxuninst.exe\n")
string(CONCAT expected ${listed_text} ${uninstaller_line})
expect_manifest("after the first build" "${expected}")
run_build("again" second)
if(NOT second STREQUAL "not packed")
  string(APPEND failures "a build with nothing changed packed again\n")
endif()

# Each change is a time stamp a minute ahead of the output, so that no file
# system's time resolution can hide it.
function(changed what path)
  execute_process(COMMAND touch -d "+1 minute" "${path}" RESULT_VARIABLE code)
  run_build("after changing ${what}" result)
  if(NOT result STREQUAL "packed")
    set(failures "${failures}changing ${what} did not pack again\n" PARENT_SCOPE)
  endif()
  # Back to an older time than the output, and nothing to do.
  execute_process(COMMAND touch -d "-1 minute" "${path}")
  run_build("after the change" result)
endfunction()
foreach(source IN LISTS sources)
  changed("\"${source}\"" "${product}/${source}")
endforeach()
changed("the description" "${product}/pro duct.desc")
changed("a file below the folder source" "${product}/man pages/sub dir/b.txt")
file(WRITE "${product}/man pages/sub dir/new.txt" "new\r\n")
run_build("after adding a file" added)
if(NOT added STREQUAL "packed")
  string(APPEND failures "adding a file below the folder source did not pack again\n")
endif()
string(CONCAT expected ${listed_text}
  "man/sub dir/new.txt${tab}${product}/man pages/sub dir/new.txt\n" ${uninstaller_line})
expect_manifest("after adding a file" "${expected}")
execute_process(COMMAND ${HOST_BINARY_DIR}/tools/mksetup --list ${build}/setup.exe
                OUTPUT_VARIABLE listed)
if(NOT listed MATCHES "man/sub dir/new.txt")
  string(APPEND failures "the file added was not packed:\n${listed}\n")
endif()
if(failures)
  message(FATAL_ERROR "repack_check:\n${failures}")
endif()
message(STATUS "repack_check: every change packed again, and only then")
