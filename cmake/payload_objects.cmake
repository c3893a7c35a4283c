# add_payload_objects(NAME DIR): the object library NAME built from what the
# payload builder wrote to DIR, its tables and its chunk file. The assembler
# finds the chunk file through -I, and the object is rebuilt whenever the
# chunks change.
include_guard(GLOBAL)

function(add_payload_objects name dir)
  add_library(${name} OBJECT ${dir}/payload_tables.cpp ${dir}/payload_chunks.S)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:ASM>:-Wa,-I${dir}>)
  set_source_files_properties(${dir}/payload_chunks.S PROPERTIES OBJECT_DEPENDS
                                                                 ${dir}/payload_chunks.bin)
endfunction()
