# The steerable test output plug-in. Tests copy it to names of their own, so
# that each test gets a fresh module and a configuration file unique to the run.
kestrom_add_plugin(NAME test_output_plugin SUFFIX .auo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_output_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/test_output_plugin.def)
target_include_directories(test_output_plugin PRIVATE ${PROJECT_SOURCE_DIR}/tests)
