# Installs the library into a prefix, builds the consumer project against it
# with exactly the README's lines, and runs its programs. With SHARED set, the
# library is first built anew as a DLL with its import library. Without, both
# bitnesses share one prefix as the README describes: a build of each,
# configured afresh with the README's exact lines, is installed into one
# prefix in either order, and a consumer of each bitness is built from that
# prefix and run.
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

function(build_library_targets dir)
  run(${CMAKE_COMMAND} --build ${dir} --target kestrom_aviutl_plugins kestrom_aviutl_host)
endfunction()

function(install_into prefix build)
  run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix} --component Unspecified)
endfunction()

# Builds the consumer project against the prefix with the toolchain and runs
# the consumer and the README's programs (with `runs` false only builds them:
# a machine that cannot start 32-bit programs).
function(consume prefix toolchain dir shared runs)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer -B ${dir} -G Ninja
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_PREFIX_PATH=${prefix}
      -DREADME=${SOURCE_DIR}/README.md)
  run(${CMAKE_COMMAND} --build ${dir})
  if(shared)
    # The program finds the installed DLLs beside itself, as the README says.
    file(GLOB dlls ${prefix}/bin/*.dll ${prefix}/bin64/*.dll)
    file(COPY ${dlls} DESTINATION ${dir})
  else()
    # Nothing of the compiler beside the programs: they must start without it.
    file(GLOB stray ${dir}/*.dll)
    if(stray)
      message(FATAL_ERROR "DLLs beside the static consumer: ${stray}")
    endif()
  endif()
  if(NOT runs)
    message(STATUS "${dir}: built, not run (this machine cannot start 32-bit programs)")
    return()
  endif()
  run(${EMULATOR} ${dir}/consumer.exe)
  # The README's programs start and answer a call without arguments with 2
  # (a program missing a DLL ends with another status and no message).
  file(GLOB readmePrograms ${dir}/readme_*.exe)
  foreach(program ${readmePrograms})
    execute_process(COMMAND ${EMULATOR} ${program} RESULT_VARIABLE result)
    if(NOT result EQUAL 2)
      message(FATAL_ERROR "${program} ended with ${result}, not 2")
    endif()
  endforeach()
endfunction()

function(expect_files)
  foreach(file ${ARGN})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "not installed: ${file}")
    endif()
  endforeach()
endfunction()

# Under Wine's 64-bit loader alone, no 32-bit program starts.
set(ownRuns ON)
set(otherRuns ON)
if("$ENV{KESTROM_WINE_64_ONLY}" STREQUAL "1")
  if(TOOLCHAIN MATCHES "i686")
    set(ownRuns OFF)
  else()
    set(otherRuns OFF)
  endif()
endif()

if(SHARED)
  set(work ${BUILD_DIR}/package-test-shared)
  file(REMOVE_RECURSE ${work})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${work}/library -G Ninja -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DBUILD_SHARED_LIBS=ON -DKESTROM_BUILD_TESTS=OFF)
  build_library_targets(${work}/library)
  install_into(${work}/prefix ${work}/library)
  file(GLOB hosts ${work}/prefix/bin/kestrom-aviutl-host32.exe ${work}/prefix/bin64/kestrom-aviutl-host64.exe)
  if(NOT hosts)
    message(FATAL_ERROR "no host program installed in ${work}/prefix")
  endif()
  consume(${work}/prefix ${TOOLCHAIN} ${work}/consumer ON ${ownRuns})
  return()
endif()

set(work ${BUILD_DIR}/package-test)
file(REMOVE_RECURSE ${work})
# Both bitnesses configured afresh with the README's lines exactly: no build
# type, no option (the tests are on, so GoogleTest's build takes part in the
# configuration, as for a new user).
foreach(which own other)
  if(which STREQUAL "own")
    set(toolchain ${TOOLCHAIN})
  else()
    set(toolchain ${OTHER_TOOLCHAIN})
  endif()
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${work}/${which}-bitness -G Ninja -DCMAKE_TOOLCHAIN_FILE=${toolchain})
  build_library_targets(${work}/${which}-bitness)
endforeach()
foreach(order "own;other" "other;own")
  string(REPLACE ";" "-then-" orderName "${order}")
  set(prefix ${work}/${orderName}/prefix)
  foreach(which ${order})
    install_into(${prefix} ${work}/${which}-bitness)
  endforeach()
  # Each bitness in its own folders, beside the other.
  expect_files(
    ${prefix}/lib/libkestrom_aviutl_plugins.a ${prefix}/lib64/libkestrom_aviutl_plugins.a
    ${prefix}/bin/kestrom-aviutl-host32.exe ${prefix}/bin64/kestrom-aviutl-host64.exe
    ${prefix}/lib/cmake/KestromAviUtlPlugins/KestromAviUtlPluginsTargets-x86.cmake
    ${prefix}/lib/cmake/KestromAviUtlPlugins/KestromAviUtlPluginsTargets-x64.cmake)
  consume(${prefix} ${TOOLCHAIN} ${work}/${orderName}/own-consumer OFF ${ownRuns})
  consume(${prefix} ${OTHER_TOOLCHAIN} ${work}/${orderName}/other-consumer OFF ${otherRuns})
endforeach()
