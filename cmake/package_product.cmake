# add_product_installer(): packages a product into a setup executable.
#
#   add_product_installer(TARGET name
#                         DESCRIPTION product.desc
#                         FILE_LIST files.list
#                         [OUTPUT_NAME setup] [OUTPUT_DIRECTORY dir]
#                         [DEPENDS files-or-targets...])
#
# The file list goes through configure_file(@ONLY) first, so it may name
# built files as @SOME_VARIABLE@/file; its relative sources are read from the
# list's own folder. DEPENDS names what produces those built files. Besides
# the executable this defines the object library <name>_payload (the payload
# tables alone, for tests) and sets <name>_PAYLOAD_MANIFEST in the caller to a
# file of "payload-path<TAB>source-path" lines.
enable_language(ASM)
include(${CMAKE_CURRENT_LIST_DIR}/payload_objects.cmake)

function(add_product_installer)
  cmake_parse_arguments(P "" "TARGET;OUTPUT_NAME;OUTPUT_DIRECTORY;DESCRIPTION;FILE_LIST" "DEPENDS" ${ARGN})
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
  file(RELATIVE_PATH list_name ${PROJECT_SOURCE_DIR} ${list_source})

  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${P_TARGET}.payload)
  file(MAKE_DIRECTORY ${gen})
  configure_file(${list_source} ${gen}/files.list @ONLY)
  set(generated ${gen}/product_config.cpp ${gen}/payload_tables.cpp ${gen}/payload_chunks.S
                ${gen}/payload_chunks.bin ${gen}/payload_files.txt)
  add_custom_command(OUTPUT ${generated}
    COMMAND ${PAYLOAD_BUILDER} --description ${description} --list ${gen}/files.list
            --list-name ${list_name} --base ${list_dir} --out ${gen}
    DEPENDS ${PAYLOAD_BUILDER} ${description} ${gen}/files.list ${P_DEPENDS}
    DEPFILE ${gen}/payload.d
    COMMENT "Packing the payload of ${P_TARGET}"
    VERBATIM)

  add_payload_objects(${P_TARGET}_payload ${gen})

  add_executable(${P_TARGET} WIN32 ${PROJECT_SOURCE_DIR}/driver/main.cpp ${gen}/product_config.cpp)
  target_include_directories(${P_TARGET} PRIVATE ${PROJECT_SOURCE_DIR})
  # Resources are optional so that a tree without dialog templates still links.
  target_link_libraries(${P_TARGET} PRIVATE ${P_TARGET}_payload setup_engine
                        $<TARGET_NAME_IF_EXISTS:setup_resources>)
  engine_size_options(${P_TARGET})
  set_target_properties(${P_TARGET} PROPERTIES OUTPUT_NAME ${P_OUTPUT_NAME}
                        RUNTIME_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})
  set(${P_TARGET}_PAYLOAD_MANIFEST ${gen}/payload_files.txt PARENT_SCOPE)
endfunction()
