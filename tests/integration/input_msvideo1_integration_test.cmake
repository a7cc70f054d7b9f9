# InputPlugin with the AVI input plug-in on an MS Video 1 clip ffmpeg writes
# at build time (key frames every 30 frames, delta frames between), decoded
# by Wine's own MS Video 1 decompressor, beside ffmpeg's decode of every frame.
# Beside the other sample clips, where the tests look for them.
find_program(KESTROM_FFMPEG_FOR_AVI_DATA ffmpeg)
if(KESTROM_FFMPEG_FOR_AVI_DATA)
  set(_msvideo1_dir ${CMAKE_BINARY_DIR}/testdata/avi)
  set(_msvideo1_avi ${_msvideo1_dir}/msvideo1_g30.avi)
  set(_msvideo1_ffmpeg ${KESTROM_FFMPEG_FOR_AVI_DATA} -hide_banner -loglevel error -nostdin -y)
  add_custom_command(OUTPUT ${_msvideo1_avi} ${_msvideo1_avi}.bgra
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_msvideo1_dir}
    COMMAND ${_msvideo1_ffmpeg} -f lavfi -i testsrc=size=160x120:rate=30:duration=3 -c:v msvideo1 -g 30
      ${_msvideo1_avi}
    COMMAND ${_msvideo1_ffmpeg} -i ${_msvideo1_avi} -f rawvideo -pix_fmt bgra ${_msvideo1_avi}.bgra
    COMMENT "Making msvideo1_g30.avi and ffmpeg's decode of it"
    VERBATIM)
  add_custom_target(kestrom_msvideo1_test_data DEPENDS ${_msvideo1_avi} ${_msvideo1_avi}.bgra)
  kestrom_add_test(NAME input_msvideo1_integration_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_msvideo1_integration_test.cpp
    LIBS kestrom_aviutl_plugins
    DEPENDS avi_input kestrom_msvideo1_test_data)
endif()
