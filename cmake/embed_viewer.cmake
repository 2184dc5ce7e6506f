# Turns a built viewer executable into a header and a C++ byte array that the
# builder and the command line embed, and fails when the image holds a
# payload marker: the viewer finds its payload by the first "@AAA" and the
# first "@###" after it, so either one inside the image would make every
# sealed file unreadable.
#
#   cmake -DINPUT=<viewer.exe> -DOUTPUT_DIR=<dir> -DNAME=<Name> -P embed_viewer.cmake
#
# writes <dir>/generated/<name>.h and <name>.cpp (NAME "ViewerImage" gives
# viewer_image.h declaring kViewerImage and kViewerImageSize).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
foreach(marker 40414141 40232323)
    # Only occurrences on byte boundaries count (an even hex-digit offset).
    set(rest "${hex}")
    set(offset 0)
    string(FIND "${rest}" "${marker}" pos)
    while(NOT pos EQUAL -1)
        math(EXPR at "${offset} + ${pos}")
        math(EXPR odd "${at} % 2")
        if(odd EQUAL 0)
            math(EXPR byte "${at} / 2")
            message(FATAL_ERROR "${INPUT} holds the payload marker ${marker} at byte ${byte}: the viewer image must not contain it")
        endif()
        math(EXPR offset "${at} + 1")
        math(EXPR skip "${pos} + 1")
        string(SUBSTRING "${rest}" ${skip} -1 rest)
        string(FIND "${rest}" "${marker}" pos)
    endwhile()
endforeach()

# "ViewerImage" -> "viewer_image"
string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" stem "${NAME}")
string(TOLOWER "${stem}" stem)
get_filename_component(input_name "${INPUT}" NAME)
set(folder "${OUTPUT_DIR}/generated")
file(MAKE_DIRECTORY "${folder}")

file(WRITE "${folder}/${stem}.h.tmp"
"// Generated from ${input_name} at build time (cmake/embed_viewer.cmake); do not edit.\n"
"#pragma once\n"
"#include <cstdint>\n"
"namespace vesperin {\n"
"// The exact bytes of ${input_name}, which heads every sealed file of its kind.\n"
"extern const uint8_t k${NAME}[];\n"
"extern const int32_t k${NAME}Size;\n"
"}  // namespace vesperin\n")

string(REGEX REPLACE "(..)" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" body "${body}")
file(WRITE "${folder}/${stem}.cpp.tmp"
"// Generated from ${input_name} at build time (cmake/embed_viewer.cmake); do not edit.\n"
"#include \"generated/${stem}.h\"\n"
"namespace vesperin {\n"
"const uint8_t k${NAME}[] = {\n${body}\n};\n"
"const int32_t k${NAME}Size = ${size};\n"
"}  // namespace vesperin\n")
# The header changes only when its text does, so a new viewer recompiles
# only the array.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${folder}/${stem}.h.tmp" "${folder}/${stem}.h")
file(REMOVE "${folder}/${stem}.h.tmp")
file(RENAME "${folder}/${stem}.cpp.tmp" "${folder}/${stem}.cpp")
