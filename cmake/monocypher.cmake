# Monocypher (third_party/monocypher, vendored unchanged) as a C library, of
# which the core calls X25519 alone (strong/x25519.cpp): each function in a
# section of its own, so a link with --gc-sections keeps only what that
# calls and the programs that never call it carry none of it.
#
#   vesperin_monocypher(TARGET [compile options...])
function(vesperin_monocypher target)
    add_library(${target} STATIC ${CMAKE_SOURCE_DIR}/third_party/monocypher/src/monocypher.c)
    target_include_directories(${target} SYSTEM PUBLIC ${CMAKE_SOURCE_DIR}/third_party/monocypher/src)
    set_target_properties(${target} PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections ${ARGN})
endfunction()
