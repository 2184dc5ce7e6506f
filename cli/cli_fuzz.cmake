# The inspect fuzzer (tests/fuzz/fuzz_inspect.cpp) reads through the command
# line's portable part and the native code page layer.
if(TARGET fuzz_inspect)
    target_sources(fuzz_inspect PRIVATE
        ${CMAKE_SOURCE_DIR}/cli/iso8601.cpp ${CMAKE_SOURCE_DIR}/cli/gbk_text.cpp ${CMAKE_SOURCE_DIR}/cli/sha256.cpp
        ${CMAKE_SOURCE_DIR}/cli/inspect.cpp ${CMAKE_SOURCE_DIR}/cli/drand.cpp
        ${CMAKE_SOURCE_DIR}/cli/codepage_iconv.cpp)
endif()
