# Cross build: the two Windows programs (PE32 GUI, i386) and the test driver.
enable_language(RC)

# Doubles are computed as doubles (SSE2), exactly as in the native unit
# tests: x87 extended precision would make equal moments differ in their
# last bits, and "due at the stamp to the second" depends on equality.
set(WIN_FLAGS -Os -msse2 -mfpmath=sse -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -ffunction-sections -fdata-sections -finput-charset=UTF-8 -fexec-charset=GBK
    -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0501 -DWINVER=0x0501)
# Only system DLLs at run time: a sealed file must be one executable.
set(WIN_LINK -Os -mwindows -nostartfiles -Wl,-e,_VesperinEntry@0 -static-libgcc -static-libstdc++ -s -Wl,--gc-sections)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

add_library(vesperin_core STATIC ${CORE_SOURCES})
target_include_directories(vesperin_core PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(vesperin_core PRIVATE ${WARNINGS} ${WIN_FLAGS})

# The frame, system services and the notes commands both programs share.
add_library(vesperin_win STATIC
    runtime/win/frame.cpp
    runtime/win/services.cpp
    runtime/win/dialogs.cpp
    runtime/win/main_window.cpp
)
target_include_directories(vesperin_win PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(vesperin_win PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_libraries(vesperin_win PUBLIC vesperin_core)

# The viewer first: its exact bytes become the builder's viewer image.
add_executable(viewer WIN32 viewer/viewer_main.cpp viewer/network_time.cpp viewer/viewer.rc)
target_compile_options(viewer PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_options(viewer PRIVATE ${WIN_LINK})
target_link_libraries(viewer PRIVATE vesperin_win ole32 oleaut32 uuid)

set(VIEWER_IMAGE_SOURCE ${CMAKE_BINARY_DIR}/viewer_image.cpp)
add_custom_command(
    OUTPUT ${VIEWER_IMAGE_SOURCE}
    COMMAND ${CMAKE_COMMAND} -DINPUT=$<TARGET_FILE:viewer> -DOUTPUT=${VIEWER_IMAGE_SOURCE}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_viewer.cmake
    DEPENDS viewer ${CMAKE_SOURCE_DIR}/cmake/embed_viewer.cmake
    COMMENT "Embedding viewer.exe into the builder (and checking it holds no payload marker)")

add_executable(builder WIN32 builder/builder_main.cpp builder/sealing_dialog.cpp
    ${VIEWER_IMAGE_SOURCE} builder/builder.rc)
target_compile_options(builder PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_options(builder PRIVATE ${WIN_LINK})
target_link_libraries(builder PRIVATE vesperin_win comctl32)

# A program in the same frame that provokes the frame's ways out.
add_executable(frame_probe WIN32 tests/e2e/frame_probe.cpp)
target_compile_options(frame_probe PRIVATE ${WARNINGS} ${WIN_FLAGS})
target_link_options(frame_probe PRIVATE ${WIN_LINK})
target_link_libraries(frame_probe PRIVATE vesperin_win)

# The end-to-end tests' driver: a console program that finds windows and
# works their controls with messages that cross processes.
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/driver.c)
    add_executable(e2e_driver tests/e2e/driver.c)
    target_compile_options(e2e_driver PRIVATE -O2 -Wall -Wextra -Werror)
    target_link_options(e2e_driver PRIVATE -static-libgcc -s)
endif()
include(cmake/release.cmake)
