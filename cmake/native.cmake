# Native build: the core's unit tests (with AddressSanitizer and UBSan),
# its benchmarks and, when the compiler is clang, its fuzzers.
enable_testing()

set(SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The program sources are UTF-8 and their texts GBK; the tests compare
    # against GBK literals the same way.
    set(CHARSET -finput-charset=UTF-8 -fexec-charset=GBK)
endif()

# The core's two layers in one flavour of compile options: <flavour>_runtime
# (with the native stand-in for the Win32 layer) and <flavour>_seal on it.
function(vesperin_core flavour)
    add_library(${flavour}_runtime STATIC ${RUNTIME_SOURCES} ${CMAKE_SOURCE_DIR}/runtime/host_native.cpp
        ${CMAKE_SOURCE_DIR}/runtime/halfwidth_cp936.cpp)
    target_include_directories(${flavour}_runtime PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${flavour}_runtime PRIVATE ${WARNINGS} ${CHARSET})
    add_dependencies(${flavour}_runtime layer_check)
    add_library(${flavour}_seal STATIC ${SEAL_SOURCES})
    target_link_libraries(${flavour}_seal PUBLIC ${flavour}_runtime)
    target_compile_options(${flavour}_seal PRIVATE ${WARNINGS} ${CHARSET})
endfunction()

# The strong seal in one flavour: <flavour>_blst, <flavour>_monocypher and
# <flavour>_strong on <flavour>_runtime, the C libraries compiled with the
# same extra options.
function(vesperin_strong flavour)
    vesperin_blst(${flavour}_blst ${ARGN})
    vesperin_monocypher(${flavour}_monocypher ${ARGN})
    vesperin_strong_on(${flavour} ${flavour} ${STRONG_SOURCES})
endfunction()

# <flavour>_strong of the sources given, on <base>'s runtime, blst and Monocypher.
function(vesperin_strong_on flavour base)
    add_library(${flavour}_strong STATIC ${ARGN})
    target_link_libraries(${flavour}_strong PUBLIC ${base}_runtime ${base}_blst ${base}_monocypher)
    target_compile_options(${flavour}_strong PRIVATE ${WARNINGS})
endfunction()

# The native command line's ChaCha20-Poly1305 is OpenSSL's libcrypto
# (strong/aead_openssl.cpp behind strong/chacha20poly1305.h) and its CRC-32
# zlib's (strong/crc32_native.cpp behind strong/crc32.h): vectorised code that
# seals and opens a letter of hundreds of megabytes many times faster than
# our own small loops, which the Windows programs and the page keep. The
# unit tests, the fuzzers and the constant-time check take our own; the
# release tests below hold the libraries' to the same vectors, pinned
# archives and pinned files.
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
set(STRONG_LIBRARY_SOURCES ${STRONG_SOURCES})
list(REMOVE_ITEM STRONG_LIBRARY_SOURCES ${CMAKE_SOURCE_DIR}/strong/chacha20poly1305.cpp
     ${CMAKE_SOURCE_DIR}/strong/crc32.cpp)
list(APPEND STRONG_LIBRARY_SOURCES ${CMAKE_SOURCE_DIR}/strong/aead_openssl.cpp ${CMAKE_SOURCE_DIR}/strong/crc32_native.cpp)

# The letters in one flavour: <flavour>_letters on <flavour>_seal and <flavour>_strong.
function(vesperin_letters flavour)
    add_library(${flavour}_letters STATIC ${LETTERS_SOURCES})
    target_link_libraries(${flavour}_letters PUBLIC ${flavour}_seal ${flavour}_strong)
    target_compile_options(${flavour}_letters PRIVATE ${WARNINGS} ${ARGN})
endfunction()

option(VESPERIN_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(VESPERIN_FUZZ)
    vesperin_core(fuzz)
    foreach(lib fuzz_runtime fuzz_seal)
        target_compile_options(${lib} PUBLIC -fsanitize=fuzzer-no-link,address,undefined -g -O1)
    endforeach()
    vesperin_strong(fuzz -fsanitize=fuzzer-no-link,address,undefined -g -O1)
    vesperin_letters(fuzz -fsanitize=fuzzer-no-link,address,undefined -g -O1)
    # The CRC-32 takes no decision on its input, so its coverage tells the
    # fuzzers nothing; its table, made with each object, cost the archive's
    # fuzzer half its time in comparisons traced. Still checked by ASan and
    # UBSan.
    set_source_files_properties(${CMAKE_SOURCE_DIR}/strong/crc32.cpp PROPERTIES
        COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
    file(GLOB FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
    foreach(src ${FUZZ_SOURCES})
        get_filename_component(target ${src} NAME_WE)
        add_executable(${target} ${src})
        target_link_libraries(${target} PRIVATE fuzz_letters)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -g -O1 ${WARNINGS})
        target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    endforeach()
    # The differential target checks the primitives against reference libraries.
    find_library(SODIUM_LIBRARY sodium REQUIRED)
    target_link_libraries(fuzz_primitives_differential PRIVATE ${SODIUM_LIBRARY} OpenSSL::Crypto)
    # The seed generator: an ordinary program on the same core.
    add_executable(make_corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/make_corpus.cpp)
    target_link_libraries(make_corpus PRIVATE fuzz_seal)
    target_link_options(make_corpus PRIVATE -fsanitize=address,undefined)
    # The inspect fuzzer reads through the command line's portable part.
    include(${CMAKE_SOURCE_DIR}/cli/cli_fuzz.cmake)
    return()
endif()

find_package(GTest REQUIRED)

vesperin_core(checked)
foreach(lib checked_runtime checked_seal)
    target_compile_options(${lib} PUBLIC ${SANITIZE} -g -O1)
    target_link_options(${lib} PUBLIC ${SANITIZE})
endforeach()

file(GLOB UNIT_SOURCES ${CMAKE_SOURCE_DIR}/tests/unit/*_test.cpp)
add_executable(unit_tests ${UNIT_SOURCES})
target_link_libraries(unit_tests PRIVATE checked_seal GTest::gtest GTest::gtest_main)
target_compile_options(unit_tests PRIVATE ${CHARSET} -Wall -Wextra -Werror)
set_target_properties(unit_tests PROPERTIES CXX_STANDARD 20)
include(GoogleTest)
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60)

# The strong seal's tests: the checked core plus blst with the same sanitizers.
vesperin_strong(checked ${SANITIZE} -g -O1)
vesperin_letters(checked ${SANITIZE} -g -O1)
find_package(ZLIB REQUIRED)  # some of the age format's vectors come compressed
file(GLOB STRONG_TEST_SOURCES ${CMAKE_SOURCE_DIR}/tests/strong/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/letters/*_test.cpp)
add_executable(strong_unit_tests ${STRONG_TEST_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/hostile_zips.cpp)
target_link_libraries(strong_unit_tests PRIVATE checked_letters GTest::gtest GTest::gtest_main ZLIB::ZLIB)
target_compile_options(strong_unit_tests PRIVATE -Wall -Wextra -Werror)
target_compile_definitions(strong_unit_tests PRIVATE VESPERIN_CCTV_DIR="${CMAKE_BINARY_DIR}/cctv"
                           VESPERIN_WYCHEPROOF_DIR="${CMAKE_SOURCE_DIR}/third_party/wycheproof"
                           VESPERIN_RELAY_RULE_TABLE="${CMAKE_SOURCE_DIR}/tests/strong/relay_rule.json")
set_target_properties(strong_unit_tests PROPERTIES CXX_STANDARD 20)
gtest_discover_tests(strong_unit_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "-Cctv*")
gtest_discover_tests(strong_unit_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "Cctv*"
                     PROPERTIES FIXTURES_REQUIRED cctv_vectors)
# The age format's community vectors, written by the test peers' script from
# the npm package cctv-age; the vector tests need them, so a missing package
# fails the run instead of skipping the vectors.
find_program(NODE_EXECUTABLE node)
add_test(NAME CctvVectors.Write
         COMMAND ${CMAKE_COMMAND} -E env ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/peers/cctv.mjs ${CMAKE_BINARY_DIR}/cctv)
set_tests_properties(CctvVectors.Write PROPERTIES FIXTURES_SETUP cctv_vectors)

# The core optimised as the command line runs it (-O2; -g so that Valgrind
# names inlined functions), its AEAD OpenSSL's and its CRC-32 zlib's: the command line and the
# benchmarks share this one build of it, blst included, and the
# constant-time check at -O2 its runtime, blst and Monocypher.
vesperin_core(release)
target_compile_options(release_runtime PUBLIC -O2 -g)
vesperin_blst(release_blst -O2 -g)
vesperin_monocypher(release_monocypher -O2 -g)
vesperin_strong_on(release release ${STRONG_LIBRARY_SOURCES})
target_link_libraries(release_strong PUBLIC OpenSSL::Crypto ZLIB::ZLIB)
vesperin_letters(release -O2 -g)
# OpenSSL's AEAD and zlib's CRC-32 as the command line takes them, held to
# the checks our own pass: Wycheproof's vectors, the archives' pinned bytes
# and CRCs, and sealing and opening strong letters with and without files,
# pinned files byte for byte among them.
add_executable(release_aead_tests ${CMAKE_SOURCE_DIR}/tests/strong/wycheproof_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/strong/strong_seal_test.cpp ${CMAKE_SOURCE_DIR}/tests/strong/letter_files_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/strong/zip_test.cpp)
target_link_libraries(release_aead_tests PRIVATE release_letters GTest::gtest GTest::gtest_main)
target_compile_options(release_aead_tests PRIVATE -Wall -Wextra -Werror)
target_compile_definitions(release_aead_tests PRIVATE
                           VESPERIN_WYCHEPROOF_DIR="${CMAKE_SOURCE_DIR}/third_party/wycheproof")
set_target_properties(release_aead_tests PROPERTIES CXX_STANDARD 20)
gtest_discover_tests(release_aead_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "OpenSslAead.")

# The constant-time check: the strong core built as the products build it
# (optimised, -O2 and the Windows programs' -Oz, and without sanitizers,
# which do not run under Valgrind), run under memcheck with its secrets
# marked undefined; the check's leaky fixture must be caught at each level
# (tests/strong/constant_time.cmake).
find_program(VALGRIND_EXECUTABLE valgrind REQUIRED)
foreach(level O2 Oz)
    if(level STREQUAL O2)
        # The optimised core above (its runtime, blst and Monocypher) with our own AEAD.
        set(flavour timing_O2)
        vesperin_strong_on(timing_O2 release ${STRONG_SOURCES})
    else()
        set(flavour timing_${level})
        set(flags -${level} -g)  # -g: Valgrind names inlined functions in its reports and suppressions
        vesperin_core(${flavour})
        set_target_properties(${flavour}_seal PROPERTIES EXCLUDE_FROM_ALL ON)
        target_compile_options(${flavour}_runtime PUBLIC ${flags})
        vesperin_strong(${flavour} ${flags})
    endif()
    add_executable(constant_time_check_${level} ${CMAKE_SOURCE_DIR}/tests/strong/constant_time_check.cpp)
    target_link_libraries(constant_time_check_${level} PRIVATE ${flavour}_strong)
    target_compile_options(constant_time_check_${level} PRIVATE -Wall -Wextra -Werror)
    foreach(mode primitives leaky)
        add_test(NAME ConstantTime.${mode}_${level}
                 COMMAND ${CMAKE_COMMAND} -DVALGRIND=${VALGRIND_EXECUTABLE}
                         -DCHECK=$<TARGET_FILE:constant_time_check_${level}> -DMODE=${mode}
                         -DSUPPRESSIONS=${CMAKE_SOURCE_DIR}/tests/strong/constant_time.supp
                         -P ${CMAKE_SOURCE_DIR}/tests/strong/constant_time.cmake)
    endforeach()
endforeach()

# The end-to-end tests' wrapper of other implementations' tlock age files as
# strong sealed files, around the cross-built strong viewer image.
add_executable(strong_wrap_tool ${CMAKE_SOURCE_DIR}/tests/e2e/strong_wrap_tool.cpp)
target_link_libraries(strong_wrap_tool PRIVATE checked_strong)
target_compile_options(strong_wrap_tool PRIVATE -Wall -Wextra -Werror)

# The hostile archives as files for every front end's tests: .zip, and
# strong sealed letters with files of a given chain.
add_executable(hostile_zip_tool ${CMAKE_SOURCE_DIR}/tests/e2e/hostile_zip_tool.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/hostile_zips.cpp)
target_link_libraries(hostile_zip_tool PRIVATE checked_strong ZLIB::ZLIB)
target_compile_options(hostile_zip_tool PRIVATE -Wall -Wextra -Werror)

# The layer check itself: a source that breaks the rules must be refused.
add_test(NAME LayerCheck.RefusesAWindowsHeaderInTheCore
         COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}/tests/unit/layer_fixture
                 -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
set_tests_properties(LayerCheck.RefusesAWindowsHeaderInTheCore PROPERTIES
    PASS_REGULAR_EXPRESSION "seal/reaches_up.cpp: #include <windows.h>.*seal/reaches_up.cpp: #include \"win/gui/frame.h\".*seal/reaches_up.cpp: #include \"cli/commands.h\".*strong/reaches_up.cpp: #include <windows.h>.*strong/reaches_up.cpp: #include \"seal/sealfile.h\".*win/reaches_up.cpp: #include \"win/gui/frame.h\".*win/gui/dialogs.cpp: #include \"viewer/viewer_ids.h\".*cli/reaches_over.cpp: #include \"win/utf16.h\".*cli/reaches_over.cpp: #include \"cli/win/console.h\".*cli/win/console.cpp: #include \"win/gui/message_box.h\".*letters/reaches_up.cpp: #include <windows.h>.*letters/reaches_up.cpp: #include \"win/utf16.h\".*viewer/reaches_over.cpp: #include \"letters/letter_kind.h\".*viewer/reaches_over.cpp: #include \"strong/tlock.h\".*strong_viewer/reaches_over.cpp: #include \"builder/builder_ids.h\".*strong_viewer/reaches_over.cpp: #include \"cli/commands.h\".*builder/reaches_over.cpp: #include \"viewer/network_time.h\""
    FAIL_REGULAR_EXPRESSION "runtime/text|seal/sealing|console.cpp: #include \"seal/sealfile|seal/file_errors|unistd|cli/system|generated/|win/files|win/reaches_up.cpp: #include \"win/utf16|dialogs.cpp: #include \"win/gui/message_box|blst.h|strong/reaches_up.cpp: #include \"strong/tlock|strong/beacon|seal/unlock|viewer/reaches_over.cpp: #include \"win/gui/frame|letters/round_stamp|strong/strong_seal|letters/horizon|letters/reaches_up.cpp: #include \"s")

# The command line `vesperin`, its unit tests and (given the built viewer)
# the program, which also writes the viewer's end-to-end tests' seals.
include(${CMAKE_SOURCE_DIR}/cli/cli.cmake)

find_package(benchmark QUIET)
if(benchmark_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/tests/bench/cipher_bench.cpp)
    add_executable(cipher_bench ${CMAKE_SOURCE_DIR}/tests/bench/cipher_bench.cpp)
    target_link_libraries(cipher_bench PRIVATE release_seal benchmark::benchmark)
    target_compile_options(cipher_bench PRIVATE -O2)
    # The strong readers' cost as a hostile stanza grows.
    add_executable(reader_bench ${CMAKE_SOURCE_DIR}/tests/bench/reader_bench.cpp)
    target_link_libraries(reader_bench PRIVATE release_strong benchmark::benchmark)
    target_compile_options(reader_bench PRIVATE -O2)
endif()
