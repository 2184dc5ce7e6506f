# The page's core as one WebAssembly module (web/core/, on the core and
# blst): what web/build.mjs puts inside vesperin.html.
#
# Optimised for size: measured in Node 20, -Oz gives a module of 77 KB
# against 146 KB at -O2, and the work that counts runs as fast within the
# noise (a beacon verified in 14 ms either way, a password seal with scrypt
# at 2^18 in 1.1 s against 1.0 s). No debug information and no paths: the
# module is part of a reproducible package.
set(WASM_FLAGS -Oz -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections -fvisibility=hidden
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)

add_library(page_runtime STATIC ${RUNTIME_SOURCES} ${CMAKE_SOURCE_DIR}/runtime/halfwidth_cp936.cpp)
target_include_directories(page_runtime PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(page_runtime PRIVATE ${WARNINGS} ${WASM_FLAGS})
add_dependencies(page_runtime layer_check)

add_library(page_seal STATIC ${SEAL_SOURCES})
target_compile_options(page_seal PRIVATE ${WARNINGS} ${WASM_FLAGS})
target_link_libraries(page_seal PUBLIC page_runtime)

vesperin_blst(page_blst -Oz -ffunction-sections -fdata-sections -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
vesperin_monocypher(page_monocypher -Oz -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
add_library(page_strong STATIC ${STRONG_SOURCES})
target_compile_options(page_strong PRIVATE ${WARNINGS} ${WASM_FLAGS})
target_link_libraries(page_strong PUBLIC page_runtime page_blst page_monocypher)
add_library(page_letters STATIC ${LETTERS_SOURCES})
target_compile_options(page_letters PRIVATE ${WARNINGS} ${WASM_FLAGS})
target_link_libraries(page_letters PUBLIC page_seal page_strong)

# binaryen's wasm-opt, run by this build with fixed options. clang's
# WebAssembly driver would run any wasm-opt it finds on the PATH after
# linking, with options of its own, so the module would depend on what
# happens to be installed: the link says -O0, which turns that off (the
# link compiles nothing; wasm-ld takes no level from it). Set-up installs
# Debian 12's binaryen, version 108; another version gives another module,
# and then not the page the repository publishes.
find_program(WASM_OPT wasm-opt)
if(NOT WASM_OPT)
    message(FATAL_ERROR "the page's core needs binaryen's wasm-opt: run bash scripts/setup.sh")
endif()
execute_process(COMMAND ${WASM_OPT} --version OUTPUT_VARIABLE WASM_OPT_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT WASM_OPT_VERSION MATCHES "version 108( |$)")
    message(WARNING "${WASM_OPT} is \"${WASM_OPT_VERSION}\", not binaryen 108 (Debian 12's): the page "
                    "built here will differ from the one the repository publishes")
endif()
set(WASM_OPT_FLAGS -O3)

# The exports are named in the source (export_name); nothing else leaves
# the module. The stack holds blst's larger frames with room to spare.
add_executable(page_core web/core/page_core.cpp web/core/host.cpp)
target_compile_options(page_core PRIVATE ${WARNINGS} ${WASM_FLAGS})
target_link_libraries(page_core PRIVATE page_letters)
set_target_properties(page_core PROPERTIES SUFFIX .wasm)
target_link_options(page_core PRIVATE -mexec-model=reactor -Wl,--gc-sections -Wl,--strip-all
    -Wl,-z,stack-size=1048576 -O0)
add_custom_command(TARGET page_core POST_BUILD
    COMMAND ${WASM_OPT} ${WASM_OPT_FLAGS} $<TARGET_FILE:page_core> -o $<TARGET_FILE:page_core>
    COMMENT "Optimising the page's core with wasm-opt ${WASM_OPT_FLAGS}")

# A test-only build of the page's core whose default relays are others
# (VESPERIN_DEFAULT_RELAYS, strong/relays.h): the page's tests build a page
# around it and see the page name, ask and seal with these, so the page
# can carry no list of its own (tests/page/page.test.mjs). Only the page's
# exports read the list; the strong library is the page's own.
add_executable(page_core_fixture EXCLUDE_FROM_ALL web/core/page_core.cpp web/core/host.cpp)
target_compile_options(page_core_fixture PRIVATE ${WARNINGS} ${WASM_FLAGS})
target_compile_definitions(page_core_fixture PRIVATE
    "VESPERIN_DEFAULT_RELAYS=\"http://127.0.0.1:3/fixture-one\",\"https://127.0.0.1:3/fixture-two\"")
target_link_libraries(page_core_fixture PRIVATE page_letters)
set_target_properties(page_core_fixture PROPERTIES SUFFIX .wasm)
target_link_options(page_core_fixture PRIVATE -mexec-model=reactor -Wl,--gc-sections -Wl,--strip-all
    -Wl,-z,stack-size=1048576 -O0)
