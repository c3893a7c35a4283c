# Writes a copy of a packed setup program with its payload section damaged,
# as if in transit. The places are found through the PE section table and
# the payload's own tables (layout in common/payload_image.h).
#   cmake -DIN=setup.exe -DOUT=damaged/setup.exe [-DWHAT=chunk|signature|path]
#         [-DRESEAL=ON] -P damage_chunks.cmake
# WHAT=chunk (the default) inverts one byte in the middle of the middle chunk;
# WHAT=signature inverts the first byte of the section's signature, so the
# payload is no payload at all; WHAT=path flips one bit of the payload path
# "readme.txt", which becomes "readmd.txt".
# The section's checksum no longer matches, as for any damage in transit.
# RESEAL=ON writes it again over the damaged bytes, as a hand-made section
# would carry it, so that only the damaged place's own check can tell: the
# CRC-32 of the used content after the header, then of header bytes 0..47, is
# the one gzip writes in its trailer for those bytes in that order.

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
set(mask 255)
if(WHAT STREQUAL "signature")
  set(offset ${raw})
elseif(WHAT STREQUAL "path")
  read_le(strings_offset "${raw} + 36" 4)
  read_le(strings_size "${raw} + 40" 4)
  math(EXPR strings "${raw} + ${strings_offset}")
  file(READ ${IN} area OFFSET ${strings} LIMIT ${strings_size} HEX)
  # "readme.txt" with the NUL of the text before it and its own.
  string(FIND "${area}" "00726561646d652e74787400" at)
  math(EXPR odd "${at} % 2")
  if(at LESS 0 OR odd)
    message(FATAL_ERROR "damage_chunks: ${IN} has no payload path readme.txt")
  endif()
  # Its sixth letter, "e", one bit away from "d".
  math(EXPR offset "${strings} + ${at} / 2 + 1 + 5")
  set(mask 1)
elseif(NOT WHAT OR WHAT STREQUAL "chunk")
  read_le(chunk_count "${raw} + 20" 4)
  read_le(chunk_table "${raw} + 32" 4)
  if(chunk_count LESS 1)
    message(FATAL_ERROR "damage_chunks: ${IN} holds no chunk to damage")
  endif()
  math(EXPR entry "${raw} + ${chunk_table} + 8 * (${chunk_count} / 2)")
  read_le(chunk_offset "${entry}" 4)
  read_le(chunk_length "${entry} + 4" 4)
  math(EXPR offset "${raw} + ${chunk_offset} + ${chunk_length} / 2")
else()
  message(FATAL_ERROR "damage_chunks: unknown WHAT=${WHAT}")
endif()

file(READ ${IN} byte OFFSET ${offset} LIMIT 1 HEX)
math(EXPR inverted "0x${byte} ^ ${mask}")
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
if(RESEAL)
  read_le(used "${raw} + 44" 4)
  math(EXPR content "${raw} + 64")
  math(EXPR content_size "${used} - 64")
  math(EXPR checksum_at "${raw} + 48")
  set(part "${OUT}.part")
  execute_process(COMMAND sh -c "{ dd if='${part}' iflag=skip_bytes,count_bytes skip=${content} count=${content_size} bs=65536 status=none && dd if='${part}' iflag=skip_bytes,count_bytes skip=${raw} count=48 status=none; } | gzip -1 -c | tail -c 8 | head -c 4 | dd of='${part}' bs=1 seek=${checksum_at} conv=notrunc status=none"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "damage_chunks: could not write the checksum of ${OUT} again")
  endif()
endif()
file(RENAME ${OUT}.part ${OUT})
