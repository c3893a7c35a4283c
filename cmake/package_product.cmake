# add_product_installer(): packages a product into a setup executable with
# the host's mksetup, writing its payload into the prebuilt engine.
#
#   add_product_installer(TARGET name
#                         DESCRIPTION product.desc
#                         FILE_LIST files.list
#                         [UNINSTALLER]
#                         [OUTPUT_NAME setup] [OUTPUT_DIRECTORY dir]
#                         [DEPENDS files-or-targets...])
#
# The file list goes through configure_file(@ONLY) first, so it may name
# built files as @SOME_VARIABLE@/file; its relative sources are read from the
# list's own folder. DEPENDS names what produces those built files.
# UNINSTALLER says that the list names <uninstaller>: the product's
# uninstaller is then written beside the payload folder as well, and mksetup
# refuses a list that does not agree. The custom target <name> makes
# <dir>/<OUTPUT_NAME>.exe, whose path is the target's SETUP_PATH property;
# <name>_PAYLOAD_MANIFEST is set in the caller to the file of
# "payload-path<TAB>source-path" lines, in payload order, that mksetup
# writes with the setup (it exists once the target is built), the built
# uninstaller named as its own source.
include_guard(GLOBAL)
set(MKSETUP ${HOST_BINARY_DIR}/tools/mksetup)

function(add_product_installer)
  cmake_parse_arguments(P "UNINSTALLER" "TARGET;OUTPUT_NAME;OUTPUT_DIRECTORY;DESCRIPTION;FILE_LIST"
                        "DEPENDS" ${ARGN})
  foreach(required TARGET DESCRIPTION FILE_LIST)
    if(NOT P_${required})
      message(FATAL_ERROR "add_product_installer: ${required} is required")
    endif()
  endforeach()
  if(NOT P_OUTPUT_NAME)
    set(P_OUTPUT_NAME ${P_TARGET})
  endif()
  if(NOT P_OUTPUT_DIRECTORY)
    set(P_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  get_filename_component(description ${P_DESCRIPTION} ABSOLUTE)
  get_filename_component(list_source ${P_FILE_LIST} ABSOLUTE)
  get_filename_component(list_dir ${list_source} DIRECTORY)

  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${P_TARGET}.payload)
  file(MAKE_DIRECTORY ${gen} ${P_OUTPUT_DIRECTORY})
  configure_file(${list_source} ${gen}/files.list @ONLY)
  set(manifest ${gen}/payload_files.txt)

  set(out ${P_OUTPUT_DIRECTORY}/${P_OUTPUT_NAME}.exe)
  set(outputs ${out})
  # The uninstaller engine is needed only by a product that ships the built
  # uninstaller (the target may be defined later in the tree; it must exist
  # by the end).
  set(uninstaller_engine)
  if(P_UNINSTALLER)
    set(uninstaller_file ${gen}/uninstaller/qxuninst.exe)
    file(MAKE_DIRECTORY ${gen}/uninstaller)
    set(uninstaller_engine --uninstall-engine $<TARGET_FILE:uninstall_engine>
                           --uninstaller-out ${uninstaller_file})
    list(APPEND P_DEPENDS uninstall_engine)
    list(APPEND outputs ${uninstaller_file})
  endif()
  list(APPEND outputs ${manifest})
  # mksetup names every file it read (the description, the list, each
  # source, the folders of folder sources, the engines) in the depfile, so
  # that a change to any of them packs again; DEPENDS only orders the build
  # after what makes them. The list is read by mksetup alone.
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${MKSETUP} -q --engine $<TARGET_FILE:setup_engine_exe> ${uninstaller_engine}
            --base ${list_dir} ${description} ${gen}/files.list -o ${out}
            --depfile ${gen}/setup.d --manifest ${manifest}
    DEPENDS ${MKSETUP} setup_engine_exe ${description} ${gen}/files.list ${P_DEPENDS}
    DEPFILE ${gen}/setup.d
    COMMENT "Packing ${P_TARGET}"
    VERBATIM)
  add_custom_target(${P_TARGET} ALL DEPENDS ${out} ${manifest})
  set_property(TARGET ${P_TARGET} PROPERTY SETUP_PATH ${out})
  set(${P_TARGET}_PAYLOAD_MANIFEST ${manifest} PARENT_SCOPE)
endfunction()

# pack_test_program(TARGET name DESCRIPTION product.desc FILE_LIST files.list
#                   [BASE dir] [DEPENDS files-or-targets...])
# A Win32 test program packed like a setup program: the executable target
# name is linked as <name>_bare.exe and mksetup writes the payload into a copy,
# packed/<name>.exe, made by the target <name>_packed. The test then reads its own
# payload section exactly as setup.exe does. FILE_LIST is used as it is (no
# configure step). Sets <name>_PACKED in the caller to the packed program.
function(pack_test_program)
  cmake_parse_arguments(T "" "TARGET;DESCRIPTION;FILE_LIST;BASE" "DEPENDS" ${ARGN})
  if(NOT T_BASE)
    get_filename_component(T_BASE ${T_FILE_LIST} DIRECTORY)
  endif()
  set_target_properties(${T_TARGET} PROPERTIES OUTPUT_NAME ${T_TARGET}_bare)
  # A symbol table after the last section would leave no end to append to.
  target_link_options(${T_TARGET} PRIVATE -s)
  # A folder of its own: a path ending in <name>.exe would be taken for the
  # target's own file.
  set(out ${CMAKE_CURRENT_BINARY_DIR}/packed/${T_TARGET}.exe)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packed)
  # The uninstaller engine is there for a list that names <uninstaller>.
  add_custom_command(OUTPUT ${out}
    COMMAND ${MKSETUP} -q --engine $<TARGET_FILE:${T_TARGET}>
            --uninstall-engine $<TARGET_FILE:uninstall_engine> --base ${T_BASE} ${T_DESCRIPTION}
            ${T_FILE_LIST} -o ${out} --depfile ${out}.d
    DEPENDS ${MKSETUP} ${T_TARGET} uninstall_engine ${T_DESCRIPTION} ${T_FILE_LIST} ${T_DEPENDS}
    DEPFILE ${out}.d
    COMMENT "Packing the payload of ${T_TARGET}"
    VERBATIM)
  add_custom_target(${T_TARGET}_packed ALL DEPENDS ${out})
  set(${T_TARGET}_PACKED ${out} PARENT_SCOPE)
endfunction()
