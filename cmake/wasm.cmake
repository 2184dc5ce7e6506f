# The page's core as one WebAssembly module (web/core/, on the core and
# blst): what web/build.mjs puts inside vesperin.html.
#
# Optimised for speed rather than size: the pairing, and scrypt's 256 MiB
# for a password, run in the browser of whoever opens the letter. No debug
# information and no paths: the module is part of a reproducible package.
set(WASM_FLAGS -O2 -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections -fvisibility=hidden
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)

add_library(page_runtime STATIC ${RUNTIME_SOURCES} ${CMAKE_SOURCE_DIR}/runtime/halfwidth_cp936.cpp)
target_include_directories(page_runtime PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(page_runtime PRIVATE ${WARNINGS} ${WASM_FLAGS})
add_dependencies(page_runtime layer_check)

add_library(page_seal STATIC ${SEAL_SOURCES})
target_compile_options(page_seal PRIVATE ${WARNINGS} ${WASM_FLAGS})
target_link_libraries(page_seal PUBLIC page_runtime)

vesperin_blst(page_blst -O2 -ffunction-sections -fdata-sections -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
add_library(page_strong STATIC ${STRONG_SOURCES})
target_compile_options(page_strong PRIVATE ${WARNINGS} ${WASM_FLAGS})
target_link_libraries(page_strong PUBLIC page_runtime page_blst)

# The exports are named in the source (export_name); nothing else leaves
# the module. The stack holds blst's larger frames with room to spare.
add_executable(page_core web/core/page_core.cpp web/core/seconds.cpp web/core/host.cpp)
target_compile_options(page_core PRIVATE ${WARNINGS} ${WASM_FLAGS})
target_link_libraries(page_core PRIVATE page_seal page_strong)
set_target_properties(page_core PROPERTIES SUFFIX .wasm)
target_link_options(page_core PRIVATE -mexec-model=reactor -Wl,--gc-sections -Wl,--strip-all
    -Wl,-z,stack-size=1048576)
