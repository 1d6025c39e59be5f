# Run after a test program is built (cmake -P): lists its GoogleTest tests and writes OUTPUT, a
# CTest file with one test per suite that runs the suite's tests in one process. Tests whose full
# name (Suite.Test, or Prefix/Suite.Test/Param) matches LEFT_OUT, a regular expression, are left
# out of their suite's run; a suite left with none is not registered.
#
# Arguments (-D): PROGRAM, WORKING_DIRECTORY, OUTPUT, LEFT_OUT (may be empty), TIMEOUT (seconds
# the listing may take).

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    TIMEOUT ${TIMEOUT}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${status}):\n${listing}${errors}")
endif()

# The listing names a suite flush left, ending in ".", and its tests below it indented by two
# spaces; either may carry a "  # GetParam() = ..." comment. Semicolons would split CMake lists and
# cannot occur in GoogleTest names.
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "  #.*$" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(kept_${suite} "")
        set(dropped_${suite} "")
    elseif(line MATCHES "^  ([^ ]+)$" AND suite)
        set(name "${suite}.${CMAKE_MATCH_1}")
        if(LEFT_OUT AND name MATCHES "${LEFT_OUT}")
            list(APPEND dropped_${suite} "${name}")
        else()
            list(APPEND kept_${suite} "${name}")
        endif()
    endif()
endforeach()

set(content "# One CTest test per GoogleTest suite of ${PROGRAM}, written by CorvaneSuiteTests.cmake.\n")
foreach(suite IN LISTS suites)
    if(NOT kept_${suite})
        continue()
    endif()
    set(filter "${suite}.*")
    if(dropped_${suite})
        list(JOIN dropped_${suite} ":" negatives)
        string(APPEND filter "-${negatives}")
    endif()
    string(APPEND content "add_test([==[${suite}]==] [==[${PROGRAM}]==] "
        "[==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES "
        "WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
