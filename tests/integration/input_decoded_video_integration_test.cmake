# InputPlugin with the AVI input plug-in on inter-frame clips ffmpeg writes at
# build time (key frames every 30 or 10 frames, delta frames between; one
# with empty "drop" chunks where its source skipped frames), decoded by
# Wine's own MS Video 1 and Cinepak decompressors, beside ffmpeg's decode of
# every frame. Beside the other sample clips, where the tests look for them.
find_program(KESTROM_FFMPEG_FOR_AVI_DATA ffmpeg)
if(KESTROM_FFMPEG_FOR_AVI_DATA)
  set(_decoded_dir ${CMAKE_BINARY_DIR}/testdata/avi)
  set(_decoded_ffmpeg ${KESTROM_FFMPEG_FOR_AVI_DATA} -hide_banner -loglevel error -nostdin -y)
  set(_decoded_source -f lavfi -i testsrc=size=160x120:rate=30:duration=3)
  set(_decoded_outputs "")
  # _decoded_clip(name <ffmpeg arguments for the clip> DECODE <arguments for the reference decode>)
  function(_decoded_clip name)
    cmake_parse_arguments(C "" "" "MAKE;DECODE" ${ARGN})
    set(avi ${_decoded_dir}/${name}.avi)
    add_custom_command(OUTPUT ${avi} ${avi}.bgra
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_decoded_dir}
      COMMAND ${_decoded_ffmpeg} ${_decoded_source} ${C_MAKE} ${avi}
      COMMAND ${_decoded_ffmpeg} -i ${avi} ${C_DECODE} -f rawvideo -pix_fmt bgra ${avi}.bgra
      COMMENT "Making ${name}.avi and ffmpeg's decode of it"
      VERBATIM)
    set(_decoded_outputs ${_decoded_outputs} ${avi} ${avi}.bgra PARENT_SCOPE)
  endfunction()
  _decoded_clip(msvideo1_g30 MAKE -c:v msvideo1 -g 30)
  _decoded_clip(cinepak_g10 MAKE -c:v cinepak -g 10)
  # Every third source frame left out with its time kept: ffmpeg's AVI
  # writer fills each gap with an empty chunk, after key and delta frames
  # alike (chunks 1, 3, 6, 9, ...); its fps filter repeats the picture before
  # each gap (-fps_mode cfr would repeat the one after it).
  _decoded_clip(cinepak_drops_g10 MAKE -vf "select='mod(n,3)'" -fps_mode passthrough -c:v cinepak -g 10
    DECODE -vf fps=30)
  # With ten seconds of sound: an audio read of most of it needs a larger
  # shared section than the first one of a host process.
  _decoded_clip(msvideo1_sound_g30 MAKE -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10
    -c:v msvideo1 -g 30 -c:a pcm_s16le -ac 2 DECODE -an)
  _decoded_clip(cinepak_sound_g10 MAKE -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10
    -c:v cinepak -g 10 -c:a pcm_s16le -ac 2 DECODE -an)
  add_custom_target(kestrom_decoded_video_test_data DEPENDS ${_decoded_outputs})
  kestrom_add_test(NAME input_decoded_video_integration_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_decoded_video_integration_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/input_decoded_through_host_test.cpp
    LIBS kestrom_aviutl_plugins
    DEPENDS avi_input kestrom_decoded_video_test_data
    HOSTED)
endif()
