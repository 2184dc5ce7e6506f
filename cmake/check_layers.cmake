cmake_minimum_required(VERSION 3.20)
# Fails the build when a source includes a header of a layer above its own.
# The layers point one way: runtime <- seal <- win (the Win32 layer) <- the
# programs. runtime and seal are the portable core: besides their own layers
# they may include only the C and C++ standard headers, never a Windows one.
#
#   cmake -DROOT=<source dir> -DSTAMP=<file to touch> -P check_layers.cmake
set(standard_headers
    algorithm array atomic cassert cctype cerrno cfloat chrono climits cmath
    cstddef cstdint cstdio cstdlib cstring ctime cwchar initializer_list
    iterator limits memory new string string_view type_traits utility vector)

# layer -> the include prefixes it may use ("<>" stands for the standard headers)
set(allowed_runtime "runtime/" "<>")
set(allowed_seal "runtime/" "seal/" "<>")
set(allowed_win "runtime/" "seal/" "win/" "<*>")

set(problems "")
foreach(layer runtime seal win)
    file(GLOB_RECURSE sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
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
            if(NOT ok)
                file(RELATIVE_PATH where "${ROOT}" "${source}")
                string(APPEND problems "  ${where}: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "Includes that point from a lower layer to a higher one "
        "(runtime <- seal <- win <- programs; no Windows header in runtime or seal):\n${problems}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
