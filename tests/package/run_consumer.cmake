# Installs the library into a prefix of its own, builds the consumer project
# against it with the same toolchain and runs its program. With SHARED set,
# the library is first built anew as a DLL with its import library.
foreach(var BUILD_DIR SOURCE_DIR TOOLCHAIN EMULATOR)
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

if(SHARED)
  set(work ${BUILD_DIR}/package-test-shared)
  file(REMOVE_RECURSE ${work})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${work}/library -G Ninja -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DBUILD_SHARED_LIBS=ON -DKESTROM_BUILD_TESTS=OFF)
  run(${CMAKE_COMMAND} --build ${work}/library --target kestrom_aviutl_plugins)
  set(installed ${work}/library)
  set(static OFF)
else()
  set(static ON)
  set(work ${BUILD_DIR}/package-test)
  file(REMOVE_RECURSE ${work})
  set(installed ${BUILD_DIR})
endif()
run(${CMAKE_COMMAND} --install ${installed} --prefix ${work}/prefix --component Unspecified)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer -B ${work}/build -G Ninja
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${work}/prefix
    -DREADME=${SOURCE_DIR}/README.md -DSTATIC_RUNTIME=${static})
run(${CMAKE_COMMAND} --build ${work}/build)
if(SHARED)
  # The program finds the installed DLLs beside itself.
  file(GLOB dlls ${work}/prefix/bin/*.dll)
  file(COPY ${dlls} DESTINATION ${work}/build)
endif()
run(${EMULATOR} ${work}/build/consumer.exe)
