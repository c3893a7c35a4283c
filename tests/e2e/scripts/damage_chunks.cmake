# Writes a copy of a chunk file with one byte inverted in its middle, as if
# the setup program had been damaged in transit.
#   cmake -DIN=payload_chunks.bin -DOUT=damaged/payload_chunks.bin -P damage_chunks.cmake
file(SIZE ${IN} size)
if(size LESS 2)
  message(FATAL_ERROR "damage_chunks: ${IN} holds no chunk to damage")
endif()
math(EXPR offset "${size} / 2")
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
