# The LZMA SDK's decoder (LzmaDec.c from Debian's lzma-dev), copied into the
# build tree with one change, for every half that decodes the solid stream
# (the engine, mksetup's readers, the tests and the fuzz targets), so that all
# of them run the same decoder.
#
# The change: LzmaDec_DecodeToDic no longer decodes from fewer than
# LZMA_REQUIRED_INPUT_MAX (20) bytes of input. The SDK handles input that
# arrives in pieces by trying each symbol on a copy first
# (LzmaDec_TryDummy, 1.6 KB of the engine's code) whenever less than that is
# left. Our callers always hold the whole stream in memory and hand it in
# with 20 readable bytes after it (common/solid_decoder.h), so with the stream
# intact that path is never needed: the decoder stops, and says it needs more
# input, only once it has read past the stream's end, which the caller
# takes for a stream cut short. Its end mark is checked by decoding one more
# symbol rather than by a trial decode at the dictionary's limit, so
# LZMA_FINISH_END at the limit now ends in SZ_ERROR_INPUT_EOF too.
#
# Defines LZMA_DECODER_SOURCE (the patched LzmaDec.c) and LZMA_SDK_DIR (the
# SDK's headers) in the scope that includes it; including it again rewrites
# nothing that has not changed.
find_path(LZMA_SDK_DIR LzmaDec.c PATHS /usr/include/lzma NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT LZMA_SDK_DIR)
  message(FATAL_ERROR "LzmaDec.c was not found in /usr/include/lzma: it comes with the Debian "
                      "package lzma-dev (scripts/install-deps.sh installs it)")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/source_edits.cmake)

set(LZMA_DECODER_SOURCE ${CMAKE_BINARY_DIR}/lzma_decoder/LzmaDec.c)
file(READ ${LZMA_SDK_DIR}/LzmaDec.c lzma_source)
string(REPLACE "\r\n" "\n" lzma_source "${lzma_source}")
# Where fewer than 20 bytes are left: stop, having read nothing more.
set(lzma_short_input_from [=[
          int dummyRes = LzmaDec_TryDummy(p, src, inSize);
          if (dummyRes == DUMMY_ERROR)
          {
            memcpy(p->tempBuf, src, inSize);
            p->tempBufSize = (unsigned)inSize;
            (*srcLen) += inSize;
            *status = LZMA_STATUS_NEEDS_MORE_INPUT;
            return SZ_OK;
          }
          if (checkEndMarkNow && dummyRes != DUMMY_MATCH)
          {
            *status = LZMA_STATUS_NOT_FINISHED;
            return SZ_ERROR_DATA;
          }
          bufLimit = src;
]=])
set(lzma_short_input_to [=[
          /* Patched (cmake/lzma_decoder.cmake): no trial decoding. */
          *status = LZMA_STATUS_NEEDS_MORE_INPUT;
          return SZ_ERROR_INPUT_EOF;
]=])
# The input copied aside by the trial path: with that path gone, tempBuf only
# holds the range coder's first bytes, and is empty again by here.
set(lzma_copied_input_from [=[
      if (p->tempBufSize == 0)
      {
        SizeT processed;
]=])
set(lzma_copied_input_to [=[
      if (1) /* Patched (cmake/lzma_decoder.cmake): tempBufSize is 0 here. */
      {
        SizeT processed;
]=])
replace_exactly(lzma_source "${LZMA_SDK_DIR}/LzmaDec.c (for cmake/lzma_decoder.cmake)"
                "${lzma_short_input_from}" "${lzma_short_input_to}"
                "${lzma_copied_input_from}" "${lzma_copied_input_to}")
file(CONFIGURE OUTPUT ${LZMA_DECODER_SOURCE} CONTENT "${lzma_source}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LZMA_SDK_DIR}/LzmaDec.c)
