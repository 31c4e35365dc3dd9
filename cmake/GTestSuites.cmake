# Run after a test program is linked (cmake -P): lists the program's cases and writes a ctest
# file with one entry per test suite, each running its suite's cases in one process. A test
# process under the sanitizers costs a few tenths of a second to start and to check for leaks at
# its end, most of a short case's time, so a suite pays it once.
#
#   -D TEST_EXECUTABLE=<program> -D CTEST_FILE=<file written> -D TEST_LABELS=<l|...>
#   -D TEST_ENVIRONMENT=<VAR=value;...> -D TEST_TIMEOUT=<seconds> -D TEST_COST=<seconds>
#   -D TEST_WORKING_DIR=<dir>
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests: ${result}\n${listing}${errors}")
endif()

string(REPLACE "|" ";" labels "${TEST_LABELS}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(suites "")
foreach(line IN LISTS lines)
    # A suite's line ends with its dot, perhaps followed by a comment ("Values/Suite.  # ...");
    # its cases follow, indented.
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        string(APPEND content
               "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] "
               "[==[--gtest_filter=${suite}.*]==])\n"
               "set_tests_properties([==[${suite}]==] PROPERTIES LABELS [==[${labels}]==] "
               "TIMEOUT ${TEST_TIMEOUT} COST ${TEST_COST} "
               "ENVIRONMENT [==[${TEST_ENVIRONMENT}]==] "
               "WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==])\n")
    endif()
endforeach()
if(NOT suites)
    message(FATAL_ERROR "${TEST_EXECUTABLE}: no test suite in\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
