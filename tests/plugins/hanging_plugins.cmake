# First-generation plug-ins (.aui, .auo) that hang in the entry a test
# names, for the tests of hung plug-ins in host processes.
kestrom_add_plugin(NAME hanging_input SUFFIX .aui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hanging_input_plugin_first.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/hanging_input_plugin_first.def)
target_include_directories(hanging_input PRIVATE ${PROJECT_SOURCE_DIR}/tests)
kestrom_add_plugin(NAME hanging_output SUFFIX .auo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hanging_output_plugin_first.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/hanging_output_plugin_first.def)
target_include_directories(hanging_output PRIVATE ${PROJECT_SOURCE_DIR}/tests)
