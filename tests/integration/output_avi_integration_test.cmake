# OutputPlugin running the AVI output plug-in; the files it writes are read
# back on the host by ffprobe and ffmpeg after the run.
include(${PROJECT_SOURCE_DIR}/tests/avi_output_plugin/avi_ffmpeg_test.cmake)
add_executable(output_avi_integration_test ${CMAKE_CURRENT_LIST_DIR}/output_avi_integration_test.cpp)
target_include_directories(output_avi_integration_test PRIVATE
  ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/examples/plugins/avi_output)
target_link_libraries(output_avi_integration_test PRIVATE kestrom_aviutl_plugins GTest::gtest_main)
add_dependencies(output_avi_integration_test avi_output)
kestrom_warnings(output_avi_integration_test)
kestrom_add_avi_ffmpeg_test(NAME output_avi_integration_test TARGET output_avi_integration_test)
