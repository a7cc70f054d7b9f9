# Which plug-in generation a Windows build hosts in its own process: a 32-bit
# build the first (.aui/.auo: 32-bit DLLs whose records hold 4-byte
# pointers), a 64-bit build the second (.aui2/.auo2).
#
# Source folders named first_generation/ or second_generation/ build only in
# the build that hosts that generation. Folders of tests, examples and
# plug-ins that apply to one generation only hold a marker file:
#   FIRST_GENERATION    built only in 32-bit builds
#   SECOND_GENERATION   built only in 64-bit builds
# A folder of one generation's tests that also holds OTHER_BITNESS builds its
# hosted tests in the other build too, where they run against this
# generation's test plug-ins from the build that hosts it (see
# kestrom_add_test).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KESTROM_HOSTED_GENERATION second_generation)
  set(KESTROM_HOSTED_GENERATION_MARKER SECOND_GENERATION)
  set(KESTROM_OTHER_GENERATION_MARKER FIRST_GENERATION)
else()
  set(KESTROM_HOSTED_GENERATION first_generation)
  set(KESTROM_HOSTED_GENERATION_MARKER FIRST_GENERATION)
  set(KESTROM_OTHER_GENERATION_MARKER SECOND_GENERATION)
endif()

# kestrom_add_subdirectories(DIR [EXCLUDE name ...])
# Every folder below DIR with a CMakeLists.txt that applies to this build.
function(kestrom_add_subdirectories)
  cmake_parse_arguments(S "" "DIR" "EXCLUDE" ${ARGN})
  file(GLOB dirs LIST_DIRECTORIES true ${S_DIR}/*)
  foreach(dir ${dirs})
    get_filename_component(name ${dir} NAME)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt AND NOT name IN_LIST S_EXCLUDE
       AND NOT EXISTS ${dir}/${KESTROM_OTHER_GENERATION_MARKER})
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# kestrom_add_other_bitness_subdirectories(DIR)
# Every folder below DIR of the other generation that holds OTHER_BITNESS.
function(kestrom_add_other_bitness_subdirectories)
  cmake_parse_arguments(S "" "DIR" "" ${ARGN})
  file(GLOB markers ${S_DIR}/*/OTHER_BITNESS)
  set(KESTROM_OTHER_BITNESS_PASS ON)
  foreach(marker ${markers})
    get_filename_component(dir ${marker} DIRECTORY)
    if(EXISTS ${dir}/${KESTROM_OTHER_GENERATION_MARKER} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
