# A plug-in that uses GDI+ in its first entry without starting it, as .aui
# and as .auo.
kestrom_add_plugin(NAME gdiplus_probe_plugin SUFFIX .aui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdiplus_probe_plugin.cpp
  DEF ${CMAKE_CURRENT_LIST_DIR}/gdiplus_probe_plugin.def
  LIBS gdiplus)
add_custom_command(TARGET gdiplus_probe_plugin POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:gdiplus_probe_plugin>
    $<TARGET_FILE_DIR:gdiplus_probe_plugin>/gdiplus_probe_plugin.auo)
