# The first-generation test filters. Real .auf files are 32-bit; these are
# built for 64-bit too, from the same records with pointers of that width,
# so that the first-generation backend's tests run where 32-bit programs
# cannot start. A copy named .eef is what the library must refuse.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KESTROM_TEST_FILTER_DEF ${CMAKE_CURRENT_LIST_DIR}/test_filter_plugin64.def)
else()
  set(KESTROM_TEST_FILTER_DEF ${CMAKE_CURRENT_LIST_DIR}/test_filter_plugin.def)
endif()
kestrom_add_plugin(NAME test_filter_plugin SUFFIX .auf
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_filter_plugin.cpp
  DEF ${KESTROM_TEST_FILTER_DEF})
target_include_directories(test_filter_plugin PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(test_filter_plugin PRIVATE user32)
add_custom_command(TARGET test_filter_plugin POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:test_filter_plugin> $<TARGET_FILE_DIR:test_filter_plugin>/test_filter_plugin.eef)
