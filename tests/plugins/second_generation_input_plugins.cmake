# The steerable second-generation test input plug-in (64-bit, .aui2) in three
# variants from one source: with every set-up export; with the table alone
# (no RequiredVersion, logger, configuration or initialisation exports); and
# with the set-up exports but no table.
foreach(variant plugin bare no_table)
  set(target test_input2_${variant})
  if(variant STREQUAL "plugin")
    set(target test_input2_plugin)
  endif()
  kestrom_add_plugin(NAME ${target} SUFFIX .aui2
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/second_generation_input_plugin.cpp
    DEF ${CMAKE_CURRENT_LIST_DIR}/second_generation_input_${variant}.def)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ole32)
endforeach()
