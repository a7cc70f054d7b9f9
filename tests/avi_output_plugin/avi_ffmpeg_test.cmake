# kestrom_add_avi_ffmpeg_test(NAME name TARGET test-executable)
# One ctest entry: the executable (under Wine when cross-compiling) writes
# AVI files with their expectations into a folder of its own, then the
# host's ffprobe/ffmpeg check every one (check_with_ffmpeg.sh).
include_guard(GLOBAL)
find_program(KESTROM_SH sh)
find_program(KESTROM_FFMPEG ffmpeg)
find_program(KESTROM_FFPROBE ffprobe)

function(kestrom_add_avi_ffmpeg_test)
  cmake_parse_arguments(T "" "NAME;TARGET" "" ${ARGN})
  if(KESTROM_SH AND KESTROM_FFMPEG AND KESTROM_FFPROBE)
    add_test(NAME ${T_NAME}
      COMMAND ${KESTROM_SH} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_with_ffmpeg.sh
              ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.files "${CMAKE_CROSSCOMPILING_EMULATOR}"
              $<TARGET_FILE:${T_TARGET}> --gtest_color=no)
  else()
    message(STATUS "${T_NAME}: sh, ffmpeg or ffprobe missing; the written files are not read back")
    add_test(NAME ${T_NAME} COMMAND ${T_TARGET} --gtest_color=no)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 600)
  if(WIN32)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${KESTROM_WINE_ENV}" FIXTURES_REQUIRED wine_prefix)
  endif()
endfunction()
