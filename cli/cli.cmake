# The `vesperin` command line. Included by cmake/native.cmake (the native
# program and its unit tests; cli/cli_fuzz.cmake gives the inspect fuzzer its
# part) and cmake/windows.cmake (the Windows console program).

# Portable: the core and the C++ library only; tested natively.
set(CLI_PORTABLE_SOURCES cli/iso8601.cpp cli/gbk_text.cpp cli/sha256.cpp cli/inspect.cpp)
list(TRANSFORM CLI_PORTABLE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
set(CLI_NATIVE_SOURCES cli/codepage_iconv.cpp cli/local_time_posix.cpp cli/system_posix.cpp)
list(TRANSFORM CLI_NATIVE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
set(CLI_WINDOWS_SOURCES cli/win/codepage_win.cpp cli/win/local_time_win.cpp cli/win/system_win.cpp)
list(TRANSFORM CLI_WINDOWS_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

# CLI11 and nlohmann/json are header-only; Debian keeps them in /usr/include.
find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT CLI11_INCLUDE_DIR)
    message(FATAL_ERROR "CLI11 not found: install libcli11-dev (scripts/setup.sh does)")
endif()
find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT NLOHMANN_JSON_INCLUDE_DIR)
    message(FATAL_ERROR "nlohmann/json not found: install nlohmann-json3-dev (scripts/setup.sh does)")
endif()

if(WIN32)
    # The console program embeds the same viewer image as the builder
    # (windows.cmake). Only the two libraries' own folders are added: the
    # rest of /usr/include is Linux's.
    set(CLI_HEADERS_INCLUDE ${CMAKE_BINARY_DIR}/cli-headers)
    file(MAKE_DIRECTORY ${CLI_HEADERS_INCLUDE})
    file(CREATE_LINK ${CLI11_INCLUDE_DIR}/CLI ${CLI_HEADERS_INCLUDE}/CLI SYMBOLIC)
    file(CREATE_LINK ${NLOHMANN_JSON_INCLUDE_DIR}/nlohmann ${CLI_HEADERS_INCLUDE}/nlohmann SYMBOLIC)
    # Its own build of the core and the Win32 layer's GUI-free part: the GUI
    # programs' flags leave out exceptions, which CLI11 needs. Doubles in
    # SSE2 as there, so moments compare alike. Unused functions and data go
    # at link time.
    set(CLI_WIN_FLAGS -Os -msse2 -mfpmath=sse -ffunction-sections -fdata-sections -finput-charset=UTF-8
        -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0600 -DWINVER=0x0600)
    add_library(console_runtime STATIC ${RUNTIME_SOURCES})
    target_include_directories(console_runtime PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(console_runtime PRIVATE ${WARNINGS} ${CLI_WIN_FLAGS} -fexec-charset=GBK)
    add_dependencies(console_runtime layer_check)
    add_library(console_seal STATIC ${SEAL_SOURCES})
    target_compile_options(console_seal PRIVATE ${WARNINGS} ${CLI_WIN_FLAGS} -fexec-charset=GBK)
    target_link_libraries(console_seal PUBLIC console_runtime)
    add_library(console_win STATIC ${CMAKE_SOURCE_DIR}/win/utf16.cpp ${CMAKE_SOURCE_DIR}/win/files.cpp
        ${CMAKE_SOURCE_DIR}/win/http_exchange.cpp ${CMAKE_SOURCE_DIR}/win/http_readers.cpp
        ${CMAKE_SOURCE_DIR}/win/random.cpp)
    target_compile_options(console_win PRIVATE ${WARNINGS} ${CLI_WIN_FLAGS} -fexec-charset=GBK -DUNICODE -D_UNICODE)
    target_link_libraries(console_win PUBLIC console_seal ole32 oleaut32 uuid bcrypt)
    add_library(console_platform OBJECT ${CMAKE_SOURCE_DIR}/win/heap.cpp ${CMAKE_SOURCE_DIR}/win/platform.cpp)
    target_compile_options(console_platform PRIVATE ${WARNINGS} ${CLI_WIN_FLAGS} -fexec-charset=GBK -DUNICODE -D_UNICODE)
    target_include_directories(console_platform PRIVATE ${CMAKE_SOURCE_DIR})

    # The command line's own texts are UTF-8: the console gets UTF-16.
    add_executable(vesperin ${CLI_PORTABLE_SOURCES} ${CLI_WINDOWS_SOURCES}
        ${CMAKE_SOURCE_DIR}/cli/commands.cpp ${CMAKE_SOURCE_DIR}/cli/win/console_main.cpp ${VIEWER_IMAGE_SOURCE})
    target_include_directories(vesperin SYSTEM PRIVATE ${CLI_HEADERS_INCLUDE})
    target_include_directories(vesperin PRIVATE ${CMAKE_BINARY_DIR})
    # CLI11's file validators, which the commands do not use, would bring
    # std::filesystem along (about 110 KB).
    target_compile_definitions(vesperin PRIVATE CLI11_HAS_FILESYSTEM=0)
    target_compile_options(vesperin PRIVATE ${WARNINGS} ${CLI_WIN_FLAGS} -municode)
    target_link_options(vesperin PRIVATE -municode -static -static-libgcc -static-libstdc++ -s
        -Wl,--gc-sections -Wl,--no-insert-timestamp -Wl,--dynamicbase,--nxcompat)
    target_link_libraries(vesperin PRIVATE console_platform console_win)
    add_dependencies(vesperin viewer_image_embedded)
    return()
endif()

# Native: the portable part and the POSIX layer on the checked core (ASan +
# UBSan), for the unit tests and the fuzzer.
add_library(checked_cli STATIC ${CLI_PORTABLE_SOURCES} ${CLI_NATIVE_SOURCES})
target_compile_options(checked_cli PRIVATE ${WARNINGS})
target_include_directories(checked_cli SYSTEM PUBLIC ${NLOHMANN_JSON_INCLUDE_DIR})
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
    vesperin_embedded_image(ViewerImage ${viewer_exe} ${viewer_exe} NATIVE_VIEWER_IMAGE)
    vesperin_core(release)
    foreach(lib release_runtime release_seal)
        target_compile_options(${lib} PUBLIC -O2)
    endforeach()
    add_executable(vesperin ${CLI_PORTABLE_SOURCES} ${CLI_NATIVE_SOURCES} ${CMAKE_SOURCE_DIR}/cli/commands.cpp
        ${CMAKE_SOURCE_DIR}/cli/main_posix.cpp ${NATIVE_VIEWER_IMAGE})
    target_include_directories(vesperin PRIVATE ${CMAKE_BINARY_DIR})
    target_include_directories(vesperin SYSTEM PRIVATE ${NLOHMANN_JSON_INCLUDE_DIR})
    target_compile_options(vesperin PRIVATE ${WARNINGS})
    target_link_libraries(vesperin PRIVATE release_seal)
    add_dependencies(vesperin viewer_image_embedded)
else()
    message(STATUS "vesperin: no ${viewer_exe} to embed; build the Windows programs first "
                   "(scripts/test.sh windows_build) or set VESPERIN_VIEWER_EXE")
endif()
