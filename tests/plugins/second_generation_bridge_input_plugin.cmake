# The scripted input plug-in for tests through host processes, second
# generation (64-bit, .aui2), from the same source.
kestrom_add_plugin(NAME bridge_input_plugin SUFFIX .aui2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bridge_input_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/bridge_input_plugin64.def)
target_include_directories(bridge_input_plugin PRIVATE ${PROJECT_SOURCE_DIR}/tests)
