# The scripted input plug-in for tests through host processes, first
# generation (32-bit, .aui).
kestrom_add_plugin(NAME bridge_input_plugin SUFFIX .aui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bridge_input_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/bridge_input_plugin.def)
target_include_directories(bridge_input_plugin PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# And the scripted output plug-in (first generation, .auo).
kestrom_add_plugin(NAME bridge_output_plugin SUFFIX .auo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bridge_output_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/bridge_output_plugin.def)
