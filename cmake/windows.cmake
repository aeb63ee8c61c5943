# windows.cmake - what the Windows build (the `windows` presets, with the
# mingw-w64.cmake toolchain) adds: SQLite and GoogleTest for Windows,
# built once into the build tree by tools/windows-deps.sh, and the client
# libraries by tools/windows-clients.sh; the runtime
# linked statically, so the programs need only system DLLs; and the test
# programs run under wine (tools/wine.sh) in one prefix of the build tree.
set(KETRAND_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps/prefix)
execute_process(
  COMMAND sh ${CMAKE_SOURCE_DIR}/tools/windows-deps.sh ${KETRAND_WINDOWS_DEPS}
          ${CMAKE_TOOLCHAIN_FILE}
  RESULT_VARIABLE deps_result)
if(NOT deps_result EQUAL 0)
  message(FATAL_ERROR "SQLite and GoogleTest for Windows could not be built (see above)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${KETRAND_WINDOWS_DEPS})
list(APPEND CMAKE_PREFIX_PATH ${KETRAND_WINDOWS_DEPS})

# The client libraries ketrand.exe loads, libpq.dll and libmariadb.dll
# (TLS through a static OpenSSL in each), built once into the
# build tree by tools/windows-clients.sh, and put beside the programs in
# bin/, where the program's own folder is searched first: the tests run
# with the very DLLs the zip holds.
set(KETRAND_WINDOWS_CLIENTS ${CMAKE_BINARY_DIR}/deps/clients)
execute_process(
  COMMAND sh ${CMAKE_SOURCE_DIR}/tools/windows-clients.sh ${KETRAND_WINDOWS_CLIENTS}
          ${CMAKE_TOOLCHAIN_FILE}
  RESULT_VARIABLE clients_result)
if(NOT clients_result EQUAL 0)
  message(FATAL_ERROR "libpq.dll and libmariadb.dll could not be built (see above)")
endif()
file(GLOB KETRAND_WINDOWS_CLIENT_DLLS ${KETRAND_WINDOWS_CLIENTS}/bin/*.dll)
file(COPY ${KETRAND_WINDOWS_CLIENT_DLLS} DESTINATION ${CMAKE_BINARY_DIR}/bin)

# Windows 7 and later: WSAPoll, GetTickCount64.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
add_link_options(-static)

# Every program the tests run goes through wine, in the build tree's
# prefix; the wine.start and wine.stop tests (tests/wine) start its server
# before the first test and stop it after the last.
set(KETRAND_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_SOURCE_DIR}/tools/wine.sh run ${KETRAND_WINEPREFIX})
