# The scripted output plug-in for jobs through host processes, second
# generation (64-bit, .auo2), from the same source as the first's.
kestrom_add_plugin(NAME bridge_output_plugin SUFFIX .auo2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bridge_output_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/bridge_output_plugin64.def)
