# Native build: the core's unit tests (with AddressSanitizer and UBSan),
# its benchmarks and, when the compiler is clang, its fuzzers.
enable_testing()

set(SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The program sources are UTF-8 and their texts GBK; the tests compare
    # against GBK literals the same way.
    set(CHARSET -finput-charset=UTF-8 -fexec-charset=GBK)
endif()

function(vesperin_core name)
    add_library(${name} STATIC ${CORE_SOURCES} ${CMAKE_SOURCE_DIR}/runtime/host_native.cpp)
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${WARNINGS} ${CHARSET})
endfunction()

option(VESPERIN_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(VESPERIN_FUZZ)
    vesperin_core(vesperin_core_fuzz)
    target_compile_options(vesperin_core_fuzz PUBLIC -fsanitize=fuzzer-no-link,address,undefined -g -O1)
    file(GLOB FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
    foreach(src ${FUZZ_SOURCES})
        get_filename_component(target ${src} NAME_WE)
        add_executable(${target} ${src})
        target_link_libraries(${target} PRIVATE vesperin_core_fuzz)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -g -O1 ${WARNINGS})
        target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    endforeach()
    # The seed generator: an ordinary program on the same core.
    add_executable(make_corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/make_corpus.cpp)
    target_link_libraries(make_corpus PRIVATE vesperin_core_fuzz)
    target_link_options(make_corpus PRIVATE -fsanitize=address,undefined)
    return()
endif()

find_package(GTest REQUIRED)

vesperin_core(vesperin_core_checked)
target_compile_options(vesperin_core_checked PUBLIC ${SANITIZE} -g -O1)
target_link_options(vesperin_core_checked PUBLIC ${SANITIZE})

file(GLOB UNIT_SOURCES ${CMAKE_SOURCE_DIR}/tests/unit/*_test.cpp)
add_executable(unit_tests ${UNIT_SOURCES})
target_link_libraries(unit_tests PRIVATE vesperin_core_checked GTest::gtest GTest::gtest_main)
target_compile_options(unit_tests PRIVATE ${CHARSET} -Wall -Wextra -Werror)
set_target_properties(unit_tests PROPERTIES CXX_STANDARD 20)
include(GoogleTest)
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60)

# Writes sealed files for the viewer's end-to-end tests.
add_executable(make_seal ${CMAKE_SOURCE_DIR}/tests/tools/make_seal.cpp)
target_link_libraries(make_seal PRIVATE vesperin_core_checked)

find_package(benchmark QUIET)
if(benchmark_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/tests/bench/cipher_bench.cpp)
    vesperin_core(vesperin_core_fast)
    target_compile_options(vesperin_core_fast PUBLIC -O2)
    add_executable(cipher_bench ${CMAKE_SOURCE_DIR}/tests/bench/cipher_bench.cpp)
    target_link_libraries(cipher_bench PRIVATE vesperin_core_fast benchmark::benchmark)
    target_compile_options(cipher_bench PRIVATE -O2)
endif()
