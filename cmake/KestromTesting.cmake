# GoogleTest from Debian's source package, built with whichever compiler this
# configuration uses (the cross compiler included).
set(KESTROM_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${KESTROM_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

if(WIN32)
  # Tests run in a Wine prefix of their own, so nothing they write reaches
  # the user's prefix.
  set(KESTROM_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(KESTROM_WINE_ENV
      "WINEPREFIX=${KESTROM_WINEPREFIX}"
      "WINEARCH=win64"
      "WINEDEBUG=-all"
      "WINEDLLOVERRIDES=mscoree,mshtml="
      "DISPLAY=")
  find_program(KESTROM_WINEBOOT NAMES wineboot)
  find_program(KESTROM_WINESERVER NAMES wineserver)
  set(KESTROM_WINE_TEST_SERVER sh ${PROJECT_SOURCE_DIR}/cmake/wine_test_server.sh)
  add_test(NAME wine_prefix_setup COMMAND ${CMAKE_COMMAND} -E env ${KESTROM_WINE_ENV}
    ${KESTROM_WINE_TEST_SERVER} start ${KESTROM_WINESERVER} ${KESTROM_WINEBOOT} ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
  add_test(NAME wine_prefix_shutdown COMMAND ${CMAKE_COMMAND} -E env ${KESTROM_WINE_ENV}
    ${KESTROM_WINE_TEST_SERVER} stop ${KESTROM_WINESERVER} ${KESTROM_WINEBOOT} ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(wine_prefix_shutdown PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 300)
  # How a test program is run under Wine (see the script): followed by the
  # seconds it may take, the program and its arguments.
  set(KESTROM_WINE_GTEST sh ${PROJECT_SOURCE_DIR}/cmake/wine_gtest.sh)
endif()

if(WIN32)
  # The bin folder of the build of the other bitness, beside this one: its
  # host program and its test plug-ins.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(KESTROM_OTHER_BUILD win32)
    set(KESTROM_OTHER_HOST_PROGRAM kestrom-aviutl-host32)
  else()
    set(KESTROM_OTHER_BUILD win64)
    set(KESTROM_OTHER_HOST_PROGRAM kestrom-aviutl-host64)
  endif()
  set(KESTROM_OTHER_BITNESS_BIN ${CMAKE_BINARY_DIR}/../${KESTROM_OTHER_BUILD}/bin
    CACHE PATH "bin folder of the build of the other bitness (its host program and test plug-ins)")
endif()

# kestrom_add_test(NAME name SOURCES ... [LIBS ...] [ENV VAR=value ...] [DEPENDS target ...] [HOSTED] [SERIAL]
#                  [TWO_PROCESSORS])
# One executable, one ctest entry; under Wine when cross-compiling. HOSTED
# adds a second entry, name_hosted, that runs the same tests with every
# plug-in in a host process (KESTROM_TEST_HOSTING=out-of-process, see
# tests/support/test_hosting.hpp). SERIAL runs each entry alone.
# TWO_PROCESSORS adds name_two_processors, the same tests on two processors
# (KESTROM_TEST_PROCESSORS=2, see tests/support/test_processors.hpp).
#
# In a folder of the other generation (KESTROM_OTHER_BITNESS_PASS, see
# kestrom_add_other_bitness_subdirectories) only HOSTED tests build, and
# their one entry, name_other_bitness, runs them against the other build's
# test plug-ins in its host program; it exists while that build's host
# program does (checked when ctest starts).
function(kestrom_add_test)
  cmake_parse_arguments(T "HOSTED;SERIAL;TWO_PROCESSORS" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;DEPENDS" ${ARGN})
  if(KESTROM_OTHER_BITNESS_PASS AND NOT T_HOSTED)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  kestrom_warnings(${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(KESTROM_OTHER_BITNESS_PASS)
    target_compile_definitions(${T_NAME} PRIVATE KESTROM_TEST_OTHER_BITNESS_BUILD=1)
    kestrom_add_other_bitness_test(${T_NAME} ${T_TIMEOUT} "${T_SERIAL}" "${T_ENV}")
    return()
  endif()
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  if(WIN32)
    # Ended 15 s before ctest's limit.
    math(EXPR seconds "${T_TIMEOUT} - 15")
    set(command ${KESTROM_WINE_GTEST} ${seconds} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${T_NAME}>
      --gtest_color=no)
  else()
    set(command ${T_NAME} --gtest_color=no)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${command})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(WIN32)
    set_tests_properties(${T_NAME} PROPERTIES
      ENVIRONMENT "${KESTROM_WINE_ENV};${T_ENV}"
      FIXTURES_REQUIRED wine_prefix)
  elseif(T_ENV)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
  if(T_HOSTED AND WIN32)
    add_dependencies(${T_NAME} kestrom_aviutl_host)
    add_test(NAME ${T_NAME}_hosted COMMAND ${command})
    set_tests_properties(${T_NAME}_hosted PROPERTIES TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "${KESTROM_WINE_ENV};${T_ENV};KESTROM_TEST_HOSTING=out-of-process"
      FIXTURES_REQUIRED wine_prefix LABELS hosted)
  endif()
  if(T_TWO_PROCESSORS AND WIN32)
    add_test(NAME ${T_NAME}_two_processors COMMAND ${command})
    set_tests_properties(${T_NAME}_two_processors PROPERTIES TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "${KESTROM_WINE_ENV};${T_ENV};KESTROM_TEST_PROCESSORS=2"
      FIXTURES_REQUIRED wine_prefix)
  endif()
  if(T_SERIAL)
    set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
    if(T_HOSTED AND WIN32)
      set_tests_properties(${T_NAME}_hosted PROPERTIES RUN_SERIAL TRUE)
    endif()
  endif()
endfunction()

# The entry name_other_bitness, written into a file ctest reads when it starts
# (so that it exists only once the other build's host program does).
function(kestrom_add_other_bitness_test name timeout serial env)
  set(other ${KESTROM_OTHER_BITNESS_BIN})
  set(entry ${name}_other_bitness)
  math(EXPR seconds "${timeout} - 15")
  set(environment "${KESTROM_WINE_ENV};${env};KESTROM_TEST_PLUGIN_FOLDER=${other}")
  set(properties "TIMEOUT ${timeout} FIXTURES_REQUIRED wine_prefix LABELS other_bitness")
  if(serial)
    string(APPEND properties " RUN_SERIAL TRUE")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${entry}.cmake)
  file(WRITE ${script}
    "if(EXISTS [==[${other}/${KESTROM_OTHER_HOST_PROGRAM}.exe]==])\n"
    "  add_test([==[${entry}]==] sh [==[${PROJECT_SOURCE_DIR}/cmake/wine_gtest.sh]==] ${seconds} [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==] [==[${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}.exe]==] --gtest_color=no)\n"
    "  set_tests_properties([==[${entry}]==] PROPERTIES ${properties} ENVIRONMENT [==[${environment}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# kestrom_add_plugin(NAME name SUFFIX .aui|.auo SOURCES ... DEF file [LIBS ...])
# A plug-in DLL exporting its table under the undecorated name.
function(kestrom_add_plugin)
  cmake_parse_arguments(P "" "NAME;SUFFIX;DEF" "SOURCES;LIBS" ${ARGN})
  add_library(${P_NAME} MODULE ${P_SOURCES} ${P_DEF})
  set_target_properties(${P_NAME} PROPERTIES PREFIX "" SUFFIX ${P_SUFFIX})
  target_include_directories(${P_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${P_NAME} PRIVATE ${P_LIBS})
  if(NOT MSVC)
    target_link_options(${P_NAME} PRIVATE -Wl,--enable-stdcall-fixup)
  endif()
  kestrom_warnings(${P_NAME})
endfunction()
