# Second-generation plug-ins (.aui2, .auo2) that hang in the entry a test
# names, for the tests of hung plug-ins in host processes.
kestrom_add_plugin(NAME hanging_input SUFFIX .aui2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hanging_input_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/hanging_input_plugin.def)
target_include_directories(hanging_input PRIVATE ${PROJECT_SOURCE_DIR}/tests)
kestrom_add_plugin(NAME hanging_output SUFFIX .auo2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hanging_output_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/hanging_output_plugin.def)
target_include_directories(hanging_output PRIVATE ${PROJECT_SOURCE_DIR}/tests)
