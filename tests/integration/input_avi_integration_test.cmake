# InputPlugin with the AVI input plug-in on the clips ffmpeg makes at build time.
include(${PROJECT_SOURCE_DIR}/tests/avi_input_plugin/avi_test_data.cmake)
if(TARGET kestrom_avi_test_data)
  kestrom_add_test(NAME input_avi_integration_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_avi_integration_test.cpp
    LIBS kestrom_aviutl_plugins
    DEPENDS avi_input kestrom_avi_test_data)
endif()
