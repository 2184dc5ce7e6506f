cmake_minimum_required(VERSION 3.20)
# Fails the build when a source includes a header of a layer above its own.
# The layers point one way: runtime <- seal <- win (the Win32 layer's
# GUI-free part) <- win/gui (its GUI part) <- the programs. runtime and seal
# are the portable core: besides their own layers they may include only the
# C and C++ standard headers, never a Windows one. strong (the strong seal)
# is portable too and stands beside seal on runtime: it may also include
# blst's headers (blst.h, and its server.c in the one C file that makes
# blst's SHA-256 callable, compiling blst with it), Monocypher's
# (monocypher.h, in the one file that wraps its X25519), OpenSSL's
# (openssl/evp.h) and zlib's and the processor's carry-less multiplication
# (zlib.h, smmintrin.h, wmmintrin.h), each in the one file that gives the
# native command line its ChaCha20-Poly1305 or its CRC-32. The command line (cli/) stands beside the Win32
# layer on the core (seal and strong): it may use any system header and the
# generated viewer images, but nothing of win/; its Windows console part (cli/win/) sees cli/
# and the GUI-free win/, never win/gui/, and nothing else in cli/ sees
# cli/win/.
# The letters (letters/) stand above both seals: what kind of letter a
# file is, a bare age letter, a round's stamp, the horizon; portable like
# the core, on runtime, seal and strong. The page's WebAssembly core
# (web/core/) is portable like the core it calls: runtime, seal, strong and
# letters, and the standard headers. The programs stand on top: the classic
# viewer on the classic core and the Win32 layer only (it heads every
# classic sealed file: nothing of the strong seal may reach it), the strong
# viewer and the builder on both seals, the letters and the Win32 layer,
# the builder also on the generated viewer images; none sees another
# program's folder or cli/.
#
#   cmake -DROOT=<source dir> -DSTAMP=<file to touch> -P check_layers.cmake
set(standard_headers
    algorithm array atomic cassert cctype cerrno cfloat chrono climits cmath
    cstddef cstdint cstdio cstdlib cstring ctime cwchar initializer_list
    iterator limits memory new string string_view type_traits utility vector
    stddef.h stdint.h)

# layer -> the include prefixes it may use ("<>" stands for the standard headers)
set(allowed_runtime "runtime/" "<>")
set(allowed_seal "runtime/" "seal/" "<>")
set(allowed_strong "runtime/" "strong/" "blst.h" "server.c" "monocypher.h" "openssl/evp.h" "zlib.h" "smmintrin.h" "wmmintrin.h" "<>")
set(allowed_win "runtime/" "seal/" "win/" "<*>")
set(allowed_win/gui "runtime/" "seal/" "win/" "<*>")
set(allowed_letters "runtime/" "seal/" "strong/" "letters/" "<>")
set(allowed_cli "runtime/" "seal/" "strong/" "letters/" "cli/" "generated/" "<*>")
set(allowed_cli/win "runtime/" "seal/" "strong/" "letters/" "cli/" "win/" "generated/" "<*>")
set(allowed_web/core "runtime/" "seal/" "strong/" "letters/" "web/core/" "<>")
set(allowed_viewer "runtime/" "seal/" "win/" "viewer/" "<*>")
set(allowed_strong_viewer "runtime/" "seal/" "strong/" "letters/" "win/" "strong_viewer/" "<*>")
set(allowed_builder "runtime/" "seal/" "strong/" "letters/" "win/" "builder/" "generated/" "<*>")
# Headers a layer may not include although a prefix above allows them.
set(refused_win "^win/gui/")
set(refused_cli "^cli/win/")
set(refused_cli/win "^win/gui/")
# What each layer's sources are (win/ and cli/ without their sub-folders).
set(sources_runtime "runtime/*.h" "runtime/*.cpp")
set(sources_seal "seal/*.h" "seal/*.cpp")
set(sources_strong "strong/*.h" "strong/*.cpp" "strong/*.c")
set(sources_win "win/*.h" "win/*.cpp")
set(sources_win/gui "win/gui/*.h" "win/gui/*.cpp")
set(sources_cli "cli/*.h" "cli/*.cpp")
set(sources_cli/win "cli/win/*.h" "cli/win/*.cpp")
set(sources_web/core "web/core/*.h" "web/core/*.cpp")
set(sources_letters "letters/*.h" "letters/*.cpp")
set(sources_viewer "viewer/*.h" "viewer/*.cpp")
set(sources_strong_viewer "strong_viewer/*.h" "strong_viewer/*.cpp")
set(sources_builder "builder/*.h" "builder/*.cpp")
set(flat_layers win cli)  # globbed without their sub-folders

set(problems "")
foreach(layer runtime seal strong win win/gui cli cli/win web/core letters viewer strong_viewer builder)
    set(patterns ${sources_${layer}})
    list(TRANSFORM patterns PREPEND "${ROOT}/")
    if(layer IN_LIST flat_layers)
        file(GLOB sources ${patterns})
    else()
        file(GLOB_RECURSE sources ${patterns})
    endif()
    foreach(source ${sources})
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line ${lines})
            string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" _ "${line}")
            set(header "${CMAKE_MATCH_1}")
            set(ok FALSE)
            foreach(prefix ${allowed_${layer}})
                if(prefix STREQUAL "<*>" AND line MATCHES "<")
                    set(ok TRUE)
                elseif(prefix STREQUAL "<>" AND line MATCHES "<" AND header IN_LIST standard_headers)
                    set(ok TRUE)
                elseif(NOT prefix MATCHES "^<" AND line MATCHES "\"" AND header MATCHES "^${prefix}")
                    set(ok TRUE)
                endif()
            endforeach()
            if(DEFINED refused_${layer} AND header MATCHES "${refused_${layer}}")
                set(ok FALSE)
            endif()
            if(NOT ok)
                file(RELATIVE_PATH where "${ROOT}" "${source}")
                string(APPEND problems "  ${where}: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "Includes that point from a lower layer to a higher one or across to a sibling "
        "(runtime <- seal, strong <- letters; seal <- win <- win/gui <- the programs; the core and letters <- "
        "cli <- cli/win -> win; the core and letters <- web/core; the classic viewer on seal and win only; "
        "no Windows header in runtime, seal, strong or letters):\n${problems}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
