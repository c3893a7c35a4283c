# Writes a copy of a packed setup program with one byte inverted in the middle
# of the middle chunk of its payload section, as if it had been damaged in
# transit. The chunk is found through the PE section table and the payload's
# own chunk table (layout in common/payload_image.h), so the tables stay
# sound and only the chunk's zlib check can tell.
#   cmake -DIN=setup.exe -DOUT=damaged/setup.exe [-DWHAT=signature] -P damage_chunks.cmake
# With WHAT=signature the first byte of the section's signature is inverted
# instead, so the payload is no payload at all.

# Little-endian unsigned number of `bytes` bytes at offset (an expression) of IN.
function(read_le var offset bytes)
  math(EXPR offset "${offset}")
  file(READ ${IN} hex OFFSET ${offset} LIMIT ${bytes} HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR expected "${bytes} * 2")
  if(NOT digits EQUAL expected)
    message(FATAL_ERROR "damage_chunks: ${IN} ends before byte ${offset}")
  endif()
  set(value "")
  math(EXPR last "${bytes} - 1")
  foreach(i RANGE ${last} 0 -1)
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    string(APPEND value "${byte}")
  endforeach()
  math(EXPR value "0x${value}")
  set(${var} ${value} PARENT_SCOPE)
endfunction()

read_le(pe 60 4)
read_le(section_count "${pe} + 6" 2)
read_le(optional_size "${pe} + 20" 2)
math(EXPR table "${pe} + 24 + ${optional_size}")
set(raw "")
math(EXPR last "${section_count} - 1")
foreach(i RANGE 0 ${last})
  math(EXPR entry "${table} + 40 * ${i}")
  file(READ ${IN} name OFFSET ${entry} LIMIT 8 HEX)
  if(name STREQUAL "2e7061796c6f6164")  # ".payload"
    read_le(raw "${entry} + 20" 4)
  endif()
endforeach()
if(raw STREQUAL "")
  message(FATAL_ERROR "damage_chunks: ${IN} has no payload section")
endif()
if(WHAT STREQUAL "signature")
  set(offset ${raw})
else()
  read_le(chunk_count "${raw} + 20" 4)
  read_le(chunk_table "${raw} + 32" 4)
  if(chunk_count LESS 1)
    message(FATAL_ERROR "damage_chunks: ${IN} holds no chunk to damage")
  endif()
  math(EXPR entry "${raw} + ${chunk_table} + 8 * (${chunk_count} / 2)")
  read_le(chunk_offset "${entry}" 4)
  read_le(chunk_length "${entry} + 4" 4)
  math(EXPR offset "${raw} + ${chunk_offset} + ${chunk_length} / 2")
endif()

file(READ ${IN} byte OFFSET ${offset} LIMIT 1 HEX)
math(EXPR inverted "255 - 0x${byte}")
# As three octal digits, the escape every printf knows.
math(EXPR high "${inverted} / 64")
math(EXPR middle "(${inverted} / 8) % 8")
math(EXPR low "${inverted} % 8")
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
file(COPY_FILE ${IN} ${OUT}.part)
# CMake cannot write a single binary byte itself; printf and dd can.
execute_process(COMMAND sh -c "printf '\\${high}${middle}${low}' | dd of='${OUT}.part' bs=1 seek=${offset} conv=notrunc status=none"
                RESULT_VARIABLE result)
file(READ ${OUT}.part check OFFSET ${offset} LIMIT 1 HEX)
if(NOT result EQUAL 0 OR check STREQUAL byte)
  message(FATAL_ERROR "damage_chunks: could not change byte ${offset} of ${OUT}")
endif()
file(RENAME ${OUT}.part ${OUT})
