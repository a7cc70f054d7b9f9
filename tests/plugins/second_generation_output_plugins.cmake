# The steerable second-generation test output plug-in (.auo2). Tests copy it
# to names of their own, so that each test gets a fresh module and a
# configuration file unique to the run.
kestrom_add_plugin(NAME test_output2_plugin SUFFIX .auo2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_output2_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/test_output2_plugin.def)
target_include_directories(test_output2_plugin PRIVATE ${PROJECT_SOURCE_DIR}/tests)
