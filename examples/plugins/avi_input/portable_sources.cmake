# The portable part of the AVI input plug-in (no Windows header): the AVI
# parser, the frame buffer size and the audio position arithmetic. The plug-in and the native tests
# both build these files.
set(KESTROM_AVI_INPUT_PORTABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/riff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi_headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/odml_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/movi_scan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_frame_bytes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_sample_reader.cpp)
set(KESTROM_AVI_INPUT_DIR ${CMAKE_CURRENT_LIST_DIR})
