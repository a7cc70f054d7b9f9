# The steerable test input plug-in, and a copy under a second name for tests
# that need two distinct modules.
kestrom_add_plugin(NAME test_input_plugin SUFFIX .aui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_input_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/test_input_plugin.def)
target_include_directories(test_input_plugin PRIVATE ${PROJECT_SOURCE_DIR}/tests)
