# zlib's inflate for the Windows half, compiled here instead of taken from
# Debian's libz.a: that archive holds each zlib file as one piece, so
# uncompress() brings all of inflate.c (sync, copy, dictionary, gzip headers),
# crc32 with its tables and speed-unrolled code, about 26 KB; built for size
# and without gzip support, the part the engine calls is about a third of it.
# The sources come from Debian's binutils-source, which bundles zlib (1.2.12
# in binutils 2.40; the fault fixed in 1.2.13 is in the gzip header code,
# which NO_GZIP leaves out).
#
# Defines the static library zlib_inflate: inflate, uncompress and adler32
# (a compact loop of our own), with the zlib.h they were built with. Other zlib functions (deflate, crc32)
# still come from libz.a.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/source_edits.cmake)

file(GLOB zlib_archives /usr/src/binutils/binutils-*.tar.xz)
list(SORT zlib_archives)
list(POP_BACK zlib_archives zlib_archive)
if(NOT zlib_archive)
  message(FATAL_ERROR "zlib's sources were not found: /usr/src/binutils/binutils-*.tar.xz comes with "
                      "the Debian package binutils-source (scripts/install-deps.sh installs it)")
endif()

set(ZLIB_INFLATE_DIR ${CMAKE_BINARY_DIR}/zlib_inflate)
set(zlib_sources adler32.c inffast.c inflate.c inftrees.c uncompr.c zutil.c)
set(zlib_headers gzguts.h inffast.h inffixed.h inflate.h inftrees.h zconf.h zlib.h zutil.h)
# Unpacked once per build tree (about 5 s: the archive is one xz stream), and
# again when the archive or the list of files changes.
set(zlib_stamp ${ZLIB_INFLATE_DIR}/unpacked-from.txt)
set(zlib_stamp_text "${zlib_archive}: ${zlib_sources} ${zlib_headers}; first-use flag zero; no messages")
if(EXISTS ${zlib_stamp})
  file(READ ${zlib_stamp} zlib_unpacked)
endif()
if(NOT zlib_unpacked STREQUAL zlib_stamp_text OR ${zlib_archive} IS_NEWER_THAN ${zlib_stamp})
  file(REMOVE_RECURSE ${ZLIB_INFLATE_DIR})
  file(MAKE_DIRECTORY ${ZLIB_INFLATE_DIR})
  set(members)
  foreach(name IN LISTS zlib_sources zlib_headers)
    list(APPEND members "*/zlib/${name}")
  endforeach()
  execute_process(
    COMMAND tar -xJf ${zlib_archive} -C ${ZLIB_INFLATE_DIR} --strip-components=2 --wildcards ${members}
    RESULT_VARIABLE zlib_unpack_result
    ERROR_VARIABLE zlib_unpack_error)
  if(NOT zlib_unpack_result EQUAL 0)
    message(FATAL_ERROR "cannot unpack zlib's sources from ${zlib_archive}: ${zlib_unpack_error}")
  endif()
  # With BUILDFIXED, inflate.c's "tables not built yet" flag starts as 1,
  # the engine's only initialised writable variable: it alone would cost a
  # section of its own (a 512-byte file block). Turned around, it starts as
  # 0 and lives in .bss with the tables it guards.
  file(READ ${ZLIB_INFLATE_DIR}/inflate.c zlib_inflate_c)
  replace_exactly(zlib_inflate_c "zlib's inflate.c in ${zlib_archive} (for cmake/zlib_inflate.cmake)"
                  "static int virgin = 1" "static int fixedBuilt = 0"
                  "if (virgin)" "if (!fixedBuilt)"
                  "virgin = 0" "fixedBuilt = 1")
  file(WRITE ${ZLIB_INFLATE_DIR}/inflate.c "${zlib_inflate_c}")
  # The texts zlib leaves in strm->msg for a damaged stream are read by no
  # one here (a damaged chunk is reported by its result code alone); the
  # stream keeps Z_NULL, zlib's "no message", and the engine 500 bytes less.
  foreach(name inflate.c inffast.c)
    file(READ ${ZLIB_INFLATE_DIR}/${name} zlib_source)
    string(REGEX REPLACE "strm->msg =[ \t\r\n]*\\(char \\*\\)\"[^\"]*\"" "strm->msg = Z_NULL"
                         zlib_source "${zlib_source}")
    string(FIND "${zlib_source}" "(char *)\"" left)
    if(NOT left EQUAL -1)
      message(FATAL_ERROR "zlib's ${name} in ${zlib_archive} sets a message in a way "
                          "cmake/zlib_inflate.cmake does not know; it needs a look")
    endif()
    file(WRITE ${ZLIB_INFLATE_DIR}/${name} "${zlib_source}")
  endforeach()
  file(WRITE ${zlib_stamp} "${zlib_stamp_text}")
endif()

list(TRANSFORM zlib_sources PREPEND ${ZLIB_INFLATE_DIR}/)
# adler32 is our own compact loop (common/adler32_compact.c).
list(REMOVE_ITEM zlib_sources ${ZLIB_INFLATE_DIR}/adler32.c)
add_library(zlib_inflate STATIC ${zlib_sources} ${PROJECT_SOURCE_DIR}/common/adler32_compact.c)
# zlib's code as it is: our warnings are not its concern.
target_compile_options(zlib_inflate PRIVATE -w)
# Without gzip support inflate needs no crc32. BUILDFIXED: the fixed Huffman
# tables are computed on first use (into .bss) rather than stored, 1.5 KB
# less; inflate runs in one thread only.
target_compile_definitions(zlib_inflate PRIVATE NO_GZIP BUILDFIXED)
# The decoding loop keeps its speed (engine_size_options gives the rest -Oz):
# at -Os throughout, extraction measured several per cent slower.
set_source_files_properties(${ZLIB_INFLATE_DIR}/inffast.c PROPERTIES COMPILE_OPTIONS -O2)
# Constants in sections of their own, so that the unused ones go at link:
# the error texts (read only by zError) and the copyright string. Not for
# inflate.c, whose zeroed statics this compiler would then store in the file
# (cmake/engine_size.cmake).
set_property(SOURCE ${ZLIB_INFLATE_DIR}/inffast.c
                    ${ZLIB_INFLATE_DIR}/inftrees.c ${ZLIB_INFLATE_DIR}/uncompr.c
                    ${ZLIB_INFLATE_DIR}/zutil.c
             APPEND PROPERTY COMPILE_OPTIONS -fdata-sections)
target_include_directories(zlib_inflate SYSTEM BEFORE PUBLIC ${ZLIB_INFLATE_DIR})
