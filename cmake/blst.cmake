# blst (third_party/blst, vendored unchanged) as a C library, with our SHA-256
# entry points made from its sha256.h: strong/sha256_blst.c includes blst's
# server.c and adds them, so that sha256.h's static functions are compiled
# once.
#
#   vesperin_blst(TARGET [compile options...])
#
# server.c includes every other source. The i686 programs carry blst's
# portable C (-D__BLST_NO_ASM__, its own rule for targets other than x86_64
# and aarch64). The native x86_64 build takes blst's own assembly, as blst
# builds there by default: this release's portable C is written for 32-bit
# limbs (with 64-bit ones it lacks its double-width type and breaks an
# assumption of its division), so only the i686 build runs it; the size probe
# checks it under Wine against a published vector.
enable_language(ASM)
function(vesperin_blst target)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        add_library(${target} STATIC
            ${CMAKE_SOURCE_DIR}/strong/sha256_blst.c
            ${CMAKE_SOURCE_DIR}/third_party/blst/build/assembly.S)
    else()
        add_library(${target} STATIC
            ${CMAKE_SOURCE_DIR}/strong/sha256_blst.c)
        target_compile_definitions(${target} PRIVATE __BLST_NO_ASM__)
    endif()
    target_include_directories(${target} SYSTEM PUBLIC ${CMAKE_SOURCE_DIR}/third_party/blst/bindings)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/third_party/blst/src)
    set_target_properties(${target} PROPERTIES C_STANDARD 11 C_EXTENSIONS ON)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C>:-fno-builtin ${ARGN}>)
endfunction()
