# The second-generation test filters (64-bit, .auf2): one with an item of
# every kind that inverts and scales channels, a resizer with a table of the
# older, shorter form, an audio filter, six that misbehave and one that only
# copies (one source, TEST_FILTER2_ODD picks how).
foreach(name video resize audio)
  kestrom_add_plugin(NAME test_filter2_${name} SUFFIX .auf2
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_filter2_${name}.cpp)
  target_include_directories(test_filter2_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endforeach()
set(KESTROM_TEST_FILTER2_ODD null_texts no_video_entry null_table refusing crashing copy hanging)
foreach(variant IN LISTS KESTROM_TEST_FILTER2_ODD)
  list(FIND KESTROM_TEST_FILTER2_ODD ${variant} position)
  math(EXPR number "${position} + 1")
  kestrom_add_plugin(NAME test_filter2_${variant} SUFFIX .auf2
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_filter2_odd.cpp)
  target_compile_definitions(test_filter2_${variant} PRIVATE TEST_FILTER2_ODD=${number})
endforeach()
# Every test filter, for the tests that depend on them.
set(KESTROM_TEST_FILTERS2 test_filter2_video test_filter2_resize test_filter2_audio
  test_filter2_null_texts test_filter2_no_video_entry test_filter2_null_table test_filter2_refusing
  test_filter2_crashing test_filter2_copy test_filter2_hanging
  CACHE INTERNAL "second-generation test filters")
