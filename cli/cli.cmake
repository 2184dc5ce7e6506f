# The `vesperin` command line. Included by cmake/native.cmake (the native
# program and its unit tests; cli/cli_fuzz.cmake gives the inspect fuzzer its
# part) and cmake/windows.cmake (the Windows console program).

# Portable: the core and the C++ library only; tested natively.
set(CLI_PORTABLE_SOURCES
    cli/civil.cpp
    cli/iso8601.cpp
    cli/gbk_text.cpp
    cli/sha256.cpp
    cli/json.cpp
    cli/inspect.cpp
    cli/inspect_output.cpp
)
list(TRANSFORM CLI_PORTABLE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
set(CLI_NATIVE_SOURCES cli/codepage_iconv.cpp cli/local_time_posix.cpp cli/system_posix.cpp)
list(TRANSFORM CLI_NATIVE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
set(CLI_WINDOWS_SOURCES cli/win/codepage_win.cpp cli/win/local_time_win.cpp cli/win/system_win.cpp
    cli/win/utf16.cpp cli/win/host_console.cpp)
list(TRANSFORM CLI_WINDOWS_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

# CLI11 is header-only; Debian keeps it in /usr/include/CLI.
find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT CLI11_INCLUDE_DIR)
    message(FATAL_ERROR "CLI11 not found: install libcli11-dev (scripts/setup.sh does)")
endif()

if(WIN32)
    # The console program embeds the same viewer image as the builder
    # (windows.cmake). Only CLI11's own folder is added: the rest of
    # /usr/include is Linux's.
    set(CLI11_WINDOWS_INCLUDE ${CMAKE_BINARY_DIR}/cli11-include)
    file(MAKE_DIRECTORY ${CLI11_WINDOWS_INCLUDE})
    file(CREATE_LINK ${CLI11_INCLUDE_DIR}/CLI ${CLI11_WINDOWS_INCLUDE}/CLI SYMBOLIC)
    # Its own build of the core: the GUI programs' flags leave out exceptions,
    # which CLI11 needs. Doubles in SSE2 as there, so moments compare alike.
    set(CLI_WIN_FLAGS -Os -msse2 -mfpmath=sse -finput-charset=UTF-8 -DWIN32_LEAN_AND_MEAN -DNOMINMAX
        -D_WIN32_WINNT=0x0600 -DWINVER=0x0600)
    add_library(console_runtime STATIC ${RUNTIME_SOURCES})
    target_include_directories(console_runtime PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(console_runtime PRIVATE ${WARNINGS} ${CLI_WIN_FLAGS} -fexec-charset=GBK)
    add_dependencies(console_runtime layer_check)
    add_library(console_seal STATIC ${SEAL_SOURCES})
    target_compile_options(console_seal PRIVATE ${WARNINGS} ${CLI_WIN_FLAGS} -fexec-charset=GBK)
    target_link_libraries(console_seal PUBLIC console_runtime)

    # The command line's own texts are UTF-8: the console gets UTF-16.
    add_executable(vesperin ${CLI_PORTABLE_SOURCES} ${CLI_WINDOWS_SOURCES}
        ${CMAKE_SOURCE_DIR}/cli/commands.cpp ${CMAKE_SOURCE_DIR}/cli/win/main_win.cpp ${VIEWER_IMAGE_SOURCE})
    target_include_directories(vesperin SYSTEM PRIVATE ${CLI11_WINDOWS_INCLUDE})
    target_compile_options(vesperin PRIVATE ${WARNINGS} ${CLI_WIN_FLAGS} -municode)
    target_link_options(vesperin PRIVATE -municode -static -static-libgcc -static-libstdc++ -s
        -Wl,--no-insert-timestamp)
    target_link_libraries(vesperin PRIVATE console_seal)
    return()
endif()

# Native: the portable part and the POSIX layer on the checked core (ASan +
# UBSan), for the unit tests and the fuzzer.
add_library(checked_cli STATIC ${CLI_PORTABLE_SOURCES} ${CLI_NATIVE_SOURCES})
target_compile_options(checked_cli PRIVATE ${WARNINGS})
target_link_libraries(checked_cli PUBLIC checked_seal)

file(GLOB CLI_TEST_SOURCES ${CMAKE_SOURCE_DIR}/tests/cli/*_test.cpp)
add_executable(cli_unit_tests ${CLI_TEST_SOURCES})
target_link_libraries(cli_unit_tests PRIVATE checked_cli GTest::gtest GTest::gtest_main)
target_compile_options(cli_unit_tests PRIVATE -Wall -Wextra -Werror)
gtest_discover_tests(cli_unit_tests DISCOVERY_TIMEOUT 60)

# The program itself embeds the cross-built viewer.exe, by default the one
# in build/win32 (scripts/test.sh and scripts/e2e.sh build it first).
set(VESPERIN_VIEWER_EXE ${CMAKE_SOURCE_DIR}/build/win32/viewer.exe CACHE FILEPATH
    "The built viewer.exe that the native vesperin embeds")
get_filename_component(viewer_exe ${VESPERIN_VIEWER_EXE} ABSOLUTE)
if(EXISTS ${viewer_exe})
    set(NATIVE_VIEWER_IMAGE ${CMAKE_BINARY_DIR}/vesperin_viewer_image.cpp)
    add_custom_command(
        OUTPUT ${NATIVE_VIEWER_IMAGE}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${viewer_exe} -DOUTPUT=${NATIVE_VIEWER_IMAGE}
                -P ${CMAKE_SOURCE_DIR}/cmake/embed_viewer.cmake
        DEPENDS ${viewer_exe} ${CMAKE_SOURCE_DIR}/cmake/embed_viewer.cmake
        COMMENT "Embedding viewer.exe into vesperin (and checking it holds no payload marker)")
    vesperin_core(release)
    foreach(lib release_runtime release_seal)
        target_compile_options(${lib} PUBLIC -O2)
    endforeach()
    add_executable(vesperin ${CLI_PORTABLE_SOURCES} ${CLI_NATIVE_SOURCES} ${CMAKE_SOURCE_DIR}/cli/commands.cpp
        ${CMAKE_SOURCE_DIR}/cli/main_posix.cpp ${NATIVE_VIEWER_IMAGE})
    target_compile_options(vesperin PRIVATE ${WARNINGS})
    target_link_libraries(vesperin PRIVATE release_seal)
else()
    message(STATUS "vesperin: no ${viewer_exe} to embed; build the Windows programs first "
                   "(scripts/test.sh windows_build) or set VESPERIN_VIEWER_EXE")
endif()
