# What makes the shipped programs the same from any folder, on any day, and
# what of the optional resources the viewer carries.

# The viewer heads every sealed file, so each resource in it is a choice.
# The manifest (1,032 bytes of resource section) keeps Windows from asking
# for administrator rights when a sealed file is renamed e.g. "setup.exe";
# the version block (696 bytes) only fills in Explorer's Details tab. The
# file grows in 512-byte steps, and the viewer's resource section has 496
# bytes to spare: the manifest would cost 1,024 bytes of every sealed file,
# the version block 512 (the manifest's prompt only shows for
# installer-like names, and the file still opens after it), so the viewer
# carries neither; it declares its DPI awareness in code
# (win/gui/dpi_awareness.cpp), and so does the strong viewer.
option(VESPERIN_VIEWER_MANIFEST "viewer.exe carries the application manifest" OFF)
option(VESPERIN_VIEWER_VERSION_INFO "viewer.exe carries the version block" OFF)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/viewer/viewer.rc ${CMAKE_SOURCE_DIR}/strong_viewer/strong_viewer.rc
    APPEND PROPERTY COMPILE_DEFINITIONS
    VESPERIN_VIEWER_MANIFEST=$<BOOL:${VESPERIN_VIEWER_MANIFEST}>
    VESPERIN_VIEWER_VERSION_INFO=$<BOOL:${VESPERIN_VIEWER_VERSION_INFO}>)

# The linker stamps the build time into the PE header unless told not to.
foreach(program viewer strong_viewer builder frame_probe)
    target_link_options(${program} PRIVATE -Wl,--no-insert-timestamp)
endforeach()

# windres reads the manifests and icons itself; make sees only the .rc files'
# #includes.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/viewer/viewer.rc ${CMAKE_SOURCE_DIR}/strong_viewer/strong_viewer.rc
    ${CMAKE_SOURCE_DIR}/builder/builder.rc APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/app.manifest)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/viewer/viewer.rc
    APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/viewer.ico)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/strong_viewer/strong_viewer.rc
    APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/app-16.ico)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/builder/builder.rc
    APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/app.ico)
