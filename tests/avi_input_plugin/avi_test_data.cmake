# Sample AVI files made by the host's ffmpeg at build time, with ffmpeg's own
# view of them beside each: the stored video chunks (framecrc of the packets
# copied as they are), decoded frames, and decoded or copied audio. Clips are
# 1 s at 160x120 so that making and reading them stays quick.
#
# Defines the target kestrom_avi_test_data (absent when ffmpeg is missing)
# and KESTROM_AVI_TEST_DATA_DIR = <build>/testdata/avi.
include_guard(GLOBAL)

find_program(KESTROM_FFMPEG_FOR_AVI_DATA ffmpeg)
set(KESTROM_AVI_TEST_DATA_DIR ${CMAKE_BINARY_DIR}/testdata/avi)

if(NOT KESTROM_FFMPEG_FOR_AVI_DATA)
  message(STATUS "ffmpeg not found: the AVI input plug-in tests that read real files are left out")
  return()
endif()

set(_ffmpeg ${KESTROM_FFMPEG_FOR_AVI_DATA} -hide_banner -loglevel error -nostdin -y)
set(_video -f lavfi -i testsrc=size=160x120:rate=10:duration=1)
# Two different tones, so that a swapped or merged channel shows.
macro(_avi_audio rate)
  set(_audio -f lavfi -i "aevalsrc=exprs=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*1250*t):s=${rate}:d=1")
endmacro()
macro(_avi_audio_mono rate)
  set(_audio -f lavfi -i "aevalsrc=exprs=0.5*sin(2*PI*440*t)+0.2*sin(2*PI*3100*t):s=${rate}:d=1")
endmacro()

set(_outputs "")
# _avi_clip(name <ffmpeg arguments making the clip> REFS <ref-suffix> <ffmpeg output arguments> ...)
function(_avi_clip name)
  cmake_parse_arguments(C "" "" "MAKE;REFS" ${ARGN})
  set(avi ${KESTROM_AVI_TEST_DATA_DIR}/${name}.avi)
  set(commands COMMAND ${_ffmpeg} ${C_MAKE} ${avi})
  set(outputs ${avi})
  set(args ${C_REFS})
  while(args)
    list(POP_FRONT args suffix)
    set(output_args "")
    while(args)
      list(GET args 0 next)
      if(next STREQUAL "|")
        list(POP_FRONT args)
        break()
      endif()
      list(POP_FRONT args arg)
      list(APPEND output_args ${arg})
    endwhile()
    set(ref ${KESTROM_AVI_TEST_DATA_DIR}/${name}.${suffix})
    list(APPEND commands COMMAND ${_ffmpeg} -i ${avi} ${output_args} ${ref})
    list(APPEND outputs ${ref})
  endwhile()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTROM_AVI_TEST_DATA_DIR}
    ${commands}
    COMMENT "Making ${name}.avi and ffmpeg's view of it"
    VERBATIM)
  set(_outputs ${_outputs} ${outputs} PARENT_SCOPE)
endfunction()

# References: video.framecrc  stored chunks (size, Adler-32) as ffmpeg reads them
#             audio.raw       stored PCM bytes, copied
#             audio.s16       ffmpeg's decode, same rate and channels, s16le
#             audio48.s16     ffmpeg's decode resampled to 48 kHz stereo s16le, mono
#                             copied to both channels at full level (-ac 2
#                             would mix it in at -3 dB)
#             bgra            ffmpeg's decode of every frame, BGRA top-down
set(_framecrc -map 0:v -c copy -f framecrc)
_avi_audio(48000)
_avi_clip(cinepak_ima48
  MAKE ${_video} ${_audio} -c:v cinepak -c:a adpcm_ima_wav
  REFS video.framecrc ${_framecrc} | audio.s16 -map 0:a -c:a pcm_s16le -f s16le
       | bgra -map 0:v -f rawvideo -pix_fmt bgra)
_avi_audio_mono(44100)
_avi_clip(bgr24_pcm8
  MAKE ${_video} ${_audio} -ac 1 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8
  REFS video.framecrc ${_framecrc} | audio.raw -map 0:a -c:a copy -f u8
       | audio48.s16 -map 0:a -af "pan=stereo|c0=c0|c1=c0,aresample=48000" -c:a pcm_s16le -f s16le)
_avi_audio(44100)
_avi_clip(msadpcm44 MAKE ${_audio} -c:a adpcm_ms REFS audio.s16 -map 0:a -c:a pcm_s16le -f s16le)
_avi_audio_mono(8000)
_avi_clip(alaw8 MAKE ${_audio} -ac 1 -c:a pcm_alaw REFS audio.s16 -map 0:a -c:a pcm_s16le -f s16le)
_avi_audio(22050)
_avi_clip(mulaw22 MAKE ${_audio} -c:a pcm_mulaw REFS audio.s16 -map 0:a -c:a pcm_s16le -f s16le)

# Delta frames between key frames every 5 frames: idx1 marks the key frames.
_avi_clip(mpeg4_gop5 MAKE ${_video} -c:v mpeg4 -g 5 REFS video.framecrc ${_framecrc})

# MPEG audio has no sample-exact positions: the plug-in leaves it out.
_avi_audio(44100)
_avi_clip(bgr24_mp2 MAKE -f lavfi -i testsrc=size=32x24:rate=10:duration=1 ${_audio} -c:v rawvideo -pix_fmt bgr24 -c:a mp2)

# Audio that the system converter refuses, stored by ffmpeg as
# WAVE_FORMAT_EXTENSIBLE (PCM or float SubFormat) and passed through as
# stored: 32-bit integer and float stereo at 44.1 kHz, and 5.1 16-bit at
# 48 kHz with a tone of its own in each channel. audio48.s16 of the 5.1 clip
# is ffmpeg's own downmix (-ac 2).
_avi_audio(44100)
_avi_clip(pcm_s32_44 MAKE ${_audio} -c:a pcm_s32le
  REFS audio.raw -map 0:a -c:a copy -f s32le | audio48.s16 -map 0:a -af aresample=48000 -c:a pcm_s16le -f s16le)
_avi_clip(pcm_f32_44 MAKE ${_audio} -c:a pcm_f32le
  REFS audio.raw -map 0:a -c:a copy -f f32le | audio48.s16 -map 0:a -af aresample=48000 -c:a pcm_s16le -f s16le)
set(_audio -f lavfi -i "aevalsrc=exprs=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*1250*t)|0.6*sin(2*PI*660*t)|0.9*sin(2*PI*60*t)|0.4*sin(2*PI*880*t)|0.4*sin(2*PI*1500*t):c=5.1:s=48000:d=1")
_avi_clip(pcm_s16_51 MAKE ${_audio} -c:a pcm_s16le
  REFS audio.raw -map 0:a -c:a copy -f s16le | audio48.s16 -map 0:a -ac 2 -c:a pcm_s16le -f s16le)

# Uncompressed video of every depth ffmpeg writes as BI_RGB (24 and 32 bits,
# RGB555, an 8-bit palette), at an odd size so that rows are padded to 4 bytes.
foreach(_pix_fmt bgr24 bgra rgb555le pal8)
  _avi_clip(raw_${_pix_fmt}_161 MAKE -f lavfi -i testsrc=size=161x121:rate=10:duration=1 -c:v rawvideo
    -pix_fmt ${_pix_fmt} REFS bgra -map 0:v -f rawvideo -pix_fmt bgra)
endforeach()

add_custom_target(kestrom_avi_test_data DEPENDS ${_outputs})
