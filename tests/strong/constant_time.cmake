# Runs the constant-time check under Valgrind's memcheck (ctest, cmake -P):
#   -DVALGRIND=valgrind -DCHECK=constant_time_check -DMODE=primitives|leaky -DSUPPRESSIONS=file
# "primitives" passes when memcheck reports nothing. "leaky" passes only when
# memcheck fails the run with its error exit and names the fixture's
# early-exit comparison: a check that caught nothing would fail there.
execute_process(
    COMMAND ${VALGRIND} --tool=memcheck --quiet --error-exitcode=99 --read-inline-info=yes
            --suppressions=${SUPPRESSIONS} ${CHECK} ${MODE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(MODE STREQUAL "leaky")
    if(NOT status EQUAL 99)
        message(FATAL_ERROR "the leaky fixture went uncaught (exit ${status}, expected valgrind's 99)")
    endif()
    if(NOT err MATCHES "Conditional jump or move depends on uninitialised value\\(s\\)\n[^\n]*LeakyCompare")
        message(FATAL_ERROR "valgrind failed the fixture, but not at its early exit")
    endif()
elseif(NOT status EQUAL 0)
    message(FATAL_ERROR "the constant-time check failed (exit ${status}; 99: memcheck reported a use of a secret)")
endif()
