# Second-generation plug-ins each wrong in one way, for the checker's tests:
# faulty_input2_<fault>.aui2 (fault "none" is the same reader without one)
# and faulty_output2.auo2, which writes nothing and returns true.
foreach(fault none crash_second_audio thread_per_open small_format hang_read null_name)
  kestrom_add_plugin(NAME faulty_input2_${fault} SUFFIX .aui2
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/faulty_input2_plugin.cpp
    DEF ${CMAKE_CURRENT_LIST_DIR}/faulty_input2_plugin.def)
  target_compile_definitions(faulty_input2_${fault} PRIVATE
    FAULTY_INPUT_FAULT="${fault}" FAULTY_INPUT_FAULT_W=L"${fault}")
endforeach()
kestrom_add_plugin(NAME faulty_output2 SUFFIX .auo2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/faulty_output2_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/faulty_output2_plugin.def)
