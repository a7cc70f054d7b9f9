# Hostile test plug-ins: they break the rules of the plug-in interface on
# purpose, so that the hostile and stress tests can show the library stays
# sound around them.
kestrom_add_plugin(NAME hostile_output_plugin SUFFIX .auo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_output_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/hostile_output_plugin.def)
target_include_directories(hostile_output_plugin PRIVATE ${PROJECT_SOURCE_DIR}/tests)
