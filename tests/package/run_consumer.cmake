# Installs the library into a prefix of its own, builds the consumer project
# against it with the same toolchain and exactly the README's lines, and runs
# its programs. With SHARED set, the library is first built anew as a DLL with
# its import library; without, a static library of the other bitness is built
# and installed into the same prefix beside it.
foreach(var BUILD_DIR SOURCE_DIR TOOLCHAIN OTHER_TOOLCHAIN EMULATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not set")
  endif()
endforeach()
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()

# A library build of its own, without tests: the library and its host program.
function(build_library dir toolchain shared)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} -G Ninja -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DBUILD_SHARED_LIBS=${shared} -DKESTROM_BUILD_TESTS=OFF)
  run(${CMAKE_COMMAND} --build ${dir} --target kestrom_aviutl_plugins kestrom_aviutl_host)
endfunction()

if(SHARED)
  set(work ${BUILD_DIR}/package-test-shared)
  file(REMOVE_RECURSE ${work})
  build_library(${work}/library ${TOOLCHAIN} ON)
  set(installed ${work}/library)
else()
  set(work ${BUILD_DIR}/package-test)
  file(REMOVE_RECURSE ${work})
  set(installed ${BUILD_DIR})
  build_library(${work}/other-bitness ${OTHER_TOOLCHAIN} OFF)
  run(${CMAKE_COMMAND} --install ${work}/other-bitness --prefix ${work}/prefix --component Unspecified)
endif()
run(${CMAKE_COMMAND} --install ${installed} --prefix ${work}/prefix --component Unspecified)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer -B ${work}/build -G Ninja
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${work}/prefix
    -DREADME=${SOURCE_DIR}/README.md)
run(${CMAKE_COMMAND} --build ${work}/build)
# Each build's host program lands beside its library.
file(GLOB hosts ${work}/prefix/bin/kestrom-aviutl-host32.exe ${work}/prefix/bin64/kestrom-aviutl-host64.exe)
if(NOT hosts)
  message(FATAL_ERROR "no host program installed in ${work}/prefix")
endif()
if(SHARED)
  # The program finds the installed DLLs beside itself, as the README says.
  file(GLOB dlls ${work}/prefix/bin/*.dll ${work}/prefix/bin64/*.dll)
  file(COPY ${dlls} DESTINATION ${work}/build)
else()
  # Nothing of the compiler beside the programs: they must start without it.
  file(GLOB stray ${work}/build/*.dll)
  if(stray)
    message(FATAL_ERROR "DLLs beside the static consumer: ${stray}")
  endif()
endif()
run(${EMULATOR} ${work}/build/consumer.exe)
# The README's programs start and answer a call without arguments with 2
# (a program missing a DLL ends with another status and no message).
file(GLOB readmePrograms ${work}/build/readme_*.exe)
foreach(program ${readmePrograms})
  execute_process(COMMAND ${EMULATOR} ${program} RESULT_VARIABLE result)
  if(NOT result EQUAL 2)
    message(FATAL_ERROR "${program} ended with ${result}, not 2")
  endif()
endforeach()
