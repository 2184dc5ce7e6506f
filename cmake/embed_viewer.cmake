# Turns the built viewer.exe into a C++ byte array for the builder, and
# fails when the image holds a payload marker: the viewer finds its payload
# by the first "@AAA" and the first "@###" after it, so either one inside
# the image would make every sealed file unreadable.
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
string(REGEX REPLACE "(..)" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" body "${body}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from viewer.exe at build time; do not edit.\n"
"#include <cstdint>\n"
"namespace vesperin {\n"
"extern const uint8_t kViewerImage[];\n"
"extern const int32_t kViewerImageSize;\n"
"const uint8_t kViewerImage[] = {\n${body}\n};\n"
"const int32_t kViewerImageSize = ${size};\n"
"}  // namespace vesperin\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
