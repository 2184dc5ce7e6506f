# Cross build: the two Windows programs (PE32 GUI, i386) and the test tools.
enable_language(RC)

# Only the libraries a target asks for: the linker (ld 2.40) crashes under
# link-time optimisation with CMake's default list of extra import libraries.
set(CMAKE_C_STANDARD_LIBRARIES "-lkernel32 -luser32")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lkernel32 -luser32")

# Doubles are computed as doubles (SSE2), exactly as in the native unit
# tests: x87 extended precision would make equal moments differ in their
# last bits, and "due at the stamp to the second" depends on equality.
# Link-time optimisation for size: the viewer heads every sealed file.
# Constants keep the alignment the ABI asks, no more: GCC would otherwise
# align every array of 32 bytes or more to 32, padding the viewers' data.
set(WIN_FLAGS -Oz -flto -ffat-lto-objects -mpreferred-stack-boundary=2 -malign-data=abi -fomit-frame-pointer
    -fno-inline-functions-called-once -msse2 -mfpmath=sse -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -ffunction-sections -fdata-sections
    -finput-charset=UTF-8 -fexec-charset=GBK
    -DWIN32_LEAN_AND_MEAN -DNOMINMAX -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0600 -DWINVER=0x0600)
# Only system DLLs at run time: a sealed file must be one executable. The
# frame is the entry point, no C runtime start-up. The -u options make the
# library routines known before link-time code calls them (ld 2.40 crashes
# otherwise); the script drops the unwind tables; no time stamp in the image.
# A routine made known this way is imported whether the program calls it or
# not, so each program names only those its code calls.
# The oldest Windows every program runs on, Windows XP (5.1), stated in the
# header, so that an older one refuses the program with its own message
# instead of a missing entry point: every function they import is XP's
# (scripts/check_executables.py checks each against Microsoft's documented
# minimum); the builder's strong seal, which needs Windows 7's generator,
# looks for it at run time (win/random.cpp).
set(WINDOWS_FLOOR_LINK -Wl,--major-os-version,5,--minor-os-version,1,--major-subsystem-version,5,--minor-subsystem-version,1)
set(WIN_LINK_FRAME -Oz -flto -mwindows -nostartfiles -Wl,-e,_VesperinEntry@0 -static-libgcc -static-libstdc++ -s
    -Wl,--gc-sections -Wl,--no-insert-timestamp -Wl,--dynamicbase,--nxcompat ${WINDOWS_FLOOR_LINK}
    -Wl,-T,${CMAKE_SOURCE_DIR}/cmake/no_eh_frame.ld)
set(WIN_LINK ${WIN_LINK_FRAME} -Wl,-u,_memset,-u,_memcpy,-u,_memcmp,-u,_memchr,-u,_strcmp,-u,_strlen,-u,_strstr)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

add_library(vesperin_runtime STATIC ${RUNTIME_SOURCES})
target_include_directories(vesperin_runtime PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(vesperin_runtime PRIVATE ${WARNINGS} ${WIN_FLAGS})
add_dependencies(vesperin_runtime layer_check)

add_library(vesperin_seal STATIC ${SEAL_SOURCES})
target_compile_options(vesperin_seal PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_libraries(vesperin_seal PUBLIC vesperin_runtime)

# The strong seal's core, blst and Monocypher, which the strong viewer and
# the builder link. blst is compiled without link-time optimisation (ld 2.40
# crashes on its LTO objects) and linked as plain objects into the LTO
# programs; Monocypher likewise. blst's tables too keep only the ABI's
# alignment (its portable C reads them with plain loads).
vesperin_blst(vesperin_blst -Oz -malign-data=abi -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections
    -mpreferred-stack-boundary=2 -fomit-frame-pointer)
vesperin_monocypher(vesperin_monocypher -Oz -fno-asynchronous-unwind-tables -mpreferred-stack-boundary=2
    -fomit-frame-pointer)
add_library(vesperin_strong STATIC ${STRONG_SOURCES})
target_compile_options(vesperin_strong PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_libraries(vesperin_strong PUBLIC vesperin_runtime vesperin_blst vesperin_monocypher)
add_library(vesperin_letters STATIC ${LETTERS_SOURCES})
target_compile_options(vesperin_letters PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_libraries(vesperin_letters PUBLIC vesperin_seal vesperin_strong)

# The library routines the strong viewer's code calls, made known up front
# as WIN_LINK does for the other programs: the strong core also calls
# memmove and strchr, blst libgcc's stack probe; nothing calls strcmp or
# strstr, and its copies and fills are made inline (rep movs, rep stos), so
# memcpy and memset, which would be imported all the same, are left out.
set(STRONG_LINK -Wl,-u,_memcmp,-u,_memchr,-u,_strlen,-u,_memmove,-u,_strchr,-u,___chkstk_ms)

# The Win32 layer. Its GUI-free part (heap, platform hooks, UTF-16, files,
# the HTTP request exchange) serves all three Windows programs; the GUI part
# (frame, message box, dialogs, notes commands, the network wait) the
# builder and the viewers.
add_library(vesperin_win STATIC win/utf16.cpp win/files.cpp win/folders.cpp win/http_exchange.cpp win/http_readers.cpp win/random.cpp)
target_compile_options(vesperin_win PRIVATE ${WARNINGS} ${WIN_FLAGS})
# The exchange drives the system's request component through COM: a program
# that calls it imports from ole32 and oleaut32, the others nothing more.
# Random bytes come from bcrypt.dll, loaded at run time (win/random.cpp).
target_link_libraries(vesperin_win PUBLIC vesperin_seal ole32 oleaut32 uuid)
# What the core asks of the platform: objects linked into each program, as
# the core's archives below them in the link order need them.
add_library(vesperin_platform OBJECT win/heap.cpp win/platform.cpp)
target_compile_options(vesperin_platform PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_include_directories(vesperin_platform PRIVATE ${CMAKE_SOURCE_DIR})

add_library(vesperin_gui STATIC
    win/gui/frame.cpp
    win/gui/message_box.cpp
    win/gui/dialogs.cpp
    win/gui/notes_commands.cpp
    win/gui/wait_window.cpp
    win/gui/viewer_windows.cpp
    win/gui/dpi_awareness.cpp
)
target_compile_options(vesperin_gui PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_libraries(vesperin_gui PUBLIC vesperin_win)

# The viewer first: its exact bytes become the builder's viewer image.
# Every sealed file carries the viewer whole: it may not grow past 24 KiB.
set(VIEWER_SIZE_LIMIT 24576)
add_executable(viewer WIN32 viewer/viewer_main.cpp viewer/network_time.cpp viewer/viewer.rc)
target_compile_options(viewer PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_options(viewer PRIVATE ${WIN_LINK})
target_link_libraries(viewer PRIVATE vesperin_platform vesperin_gui)
add_custom_command(TARGET viewer POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:viewer> -DLIMIT=${VIEWER_SIZE_LIMIT}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_size.cmake
    COMMENT "Checking that viewer.exe stays within ${VIEWER_SIZE_LIMIT} bytes")

vesperin_embedded_image(ViewerImage $<TARGET_FILE:viewer> viewer VIEWER_IMAGE_SOURCE)

# The strong viewer heads every strong sealed file: the classic viewer's
# windows, the exchange, the strong core with blst, and since it saves a
# letter's files, the core's archive reader. The build refuses it over
# 70 KiB; the aim is the 49,664 bytes of the earlier release's viewer.
set(STRONG_VIEWER_SIZE_LIMIT 71680)
add_executable(strong_viewer WIN32 strong_viewer/strong_viewer_main.cpp strong_viewer/ask_relays.cpp
    strong_viewer/letter_files.cpp strong_viewer/strong_viewer.rc)
target_compile_options(strong_viewer PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_options(strong_viewer PRIVATE ${WIN_LINK_FRAME} ${STRONG_LINK} -Wl,-Map=${CMAKE_BINARY_DIR}/strong_viewer.map)
target_link_libraries(strong_viewer PRIVATE vesperin_platform vesperin_gui vesperin_letters gcc)
add_custom_command(TARGET strong_viewer POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:strong_viewer> -DLIMIT=${STRONG_VIEWER_SIZE_LIMIT}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_size.cmake
    COMMENT "Checking that strong_viewer.exe stays within ${STRONG_VIEWER_SIZE_LIMIT} bytes")

vesperin_embedded_image(StrongViewerImage $<TARGET_FILE:strong_viewer> strong_viewer STRONG_VIEWER_IMAGE_SOURCE)

# The builder carries both viewers' images and the strong core, so it seals
# either kind; its link names the strong core's library routines too.
add_executable(builder WIN32 builder/builder_main.cpp builder/sealing_dialog.cpp builder/strong_sealing.cpp
    builder/recovery_key.cpp builder/known_keys.cpp builder/temporary_folder.cpp builder/attached_files.cpp ${VIEWER_IMAGE_SOURCE} ${STRONG_VIEWER_IMAGE_SOURCE} builder/builder.rc)
target_include_directories(builder PRIVATE ${CMAKE_BINARY_DIR})
target_compile_options(builder PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_options(builder PRIVATE ${WIN_LINK} -Wl,-u,_memmove,-u,_strchr,-u,___chkstk_ms)
target_link_libraries(builder PRIVATE vesperin_platform vesperin_gui vesperin_letters comctl32 comdlg32 shell32 advapi32 gcc)
add_dependencies(builder viewer_image_embedded strong_viewer_image_embedded)

# A program in the same frame that provokes the frame's ways out.
add_executable(frame_probe WIN32 tests/e2e/frame_probe.cpp)
target_compile_options(frame_probe PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_options(frame_probe PRIVATE ${WIN_LINK})
target_link_libraries(frame_probe PRIVATE vesperin_platform vesperin_gui)

# A program whose imports the executable check must refuse: one newer than
# the Windows XP its header states, one the check's table does not hold.
add_executable(floor_fixture WIN32 tests/e2e/floor_fixture.c)
target_compile_options(floor_fixture PRIVATE -Os -Wall -Wextra -Werror)
target_link_options(floor_fixture PRIVATE -nostartfiles -Wl,-e,_FixtureEntry@0 -s -Wl,--dynamicbase,--nxcompat
    ${WINDOWS_FLOOR_LINK})

# The text-fit check: each dialog's texts measured in its own font against
# its controls at the prefix's DPI, and a dialog it must find clipped.
add_executable(text_fit tests/e2e/text_fit.c)
target_compile_options(text_fit PRIVATE -O2 -Wall -Wextra -Werror -municode)
target_link_options(text_fit PRIVATE -municode -static-libgcc -s)
target_link_libraries(text_fit PRIVATE comctl32 gdi32)
add_executable(text_fit_fixture WIN32 tests/e2e/text_fit_fixture/fixture.c tests/e2e/text_fit_fixture/fixture.rc)
target_compile_options(text_fit_fixture PRIVATE -O2 -Wall -Wextra -Werror)
target_link_options(text_fit_fixture PRIVATE -static-libgcc -s)

# The request exchange as vesperin.exe uses it: a console program that asks
# one URL and prints the answer's parts (linked without link-time
# optimisation, with the C runtime's start-up, as a console program is).
add_executable(http_probe tests/e2e/http_probe.cpp)
target_compile_options(http_probe PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_options(http_probe PRIVATE -fno-lto -static-libgcc -static-libstdc++ -s)
target_link_libraries(http_probe PRIVATE vesperin_platform vesperin_win)

# The builder's temporary-folder check alone, run on a table of paths.
add_executable(temporary_folder_probe WIN32 tests/e2e/temporary_folder_probe.cpp builder/temporary_folder.cpp)
target_compile_options(temporary_folder_probe PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_options(temporary_folder_probe PRIVATE ${WIN_LINK})
target_link_libraries(temporary_folder_probe PRIVATE vesperin_platform vesperin_gui)

# The end-to-end tests' driver: a console program that finds windows and
# works their controls with messages that cross processes.
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/driver.c)
    add_executable(e2e_driver tests/e2e/driver.c)
    target_compile_options(e2e_driver PRIVATE -O2 -Wall -Wextra -Werror)
    target_link_options(e2e_driver PRIVATE -static-libgcc -s)
    target_link_libraries(e2e_driver PRIVATE gdi32)
endif()
# The yardstick the viewer's start-up is measured against.
add_executable(minimal_dialog WIN32 tests/e2e/minimal_dialog.c)
target_compile_options(minimal_dialog PRIVATE -O2 -Wall -Wextra -Werror)
target_link_options(minimal_dialog PRIVATE -static-libgcc -s)

# The command line `vesperin` as a console program.
include(${CMAKE_SOURCE_DIR}/cli/cli.cmake)

include(cmake/release.cmake)
