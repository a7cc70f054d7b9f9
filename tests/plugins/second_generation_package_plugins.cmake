# The steerable second-generation test package (.aux2): its RegisterPlugin
# forwards the tables of the steerable reader and writer, and registers
# filters and the editor's extensions.
kestrom_add_plugin(NAME test_package2 SUFFIX .aux2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_package2_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/test_package2_plugin.def)
target_include_directories(test_package2 PRIVATE ${PROJECT_SOURCE_DIR}/tests)
