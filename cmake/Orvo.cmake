# Helpers shared by every layer's CMakeLists.

set(ORVO_PYTHON /usr/bin/python3 CACHE FILEPATH "Python used by the process-level tests")

# Every test runs with an empty serial link directory, so a console or port listing that a test
# does not point at a pseudo-terminal finds no line at all instead of this machine's /dev/ttyS*.
set(ORVO_TEST_SERIAL_LINKS ${PROJECT_BINARY_DIR}/test-serial-links)
file(MAKE_DIRECTORY ${ORVO_TEST_SERIAL_LINKS})

# orvo_layer(<target> [RECURSE] DEPS <libs...>): one static library per layer, made of every
# .cpp in the calling directory (and below with RECURSE).
function(orvo_layer target)
    cmake_parse_arguments(L "RECURSE" "" "DEPS" ${ARGN})
    if(L_RECURSE)
        file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    else()
        file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${L_DEPS} Threads::Threads)
endfunction()

# orvo_test(<name> SOURCES <files...> LIBS <libs...> [THREADED] [PER_CASE] [WHOLE] [COST <n>]
#           [LABELS <l...>])
# THREADED tests are also built and run under ThreadSanitizer. COST: about how many seconds each
# entry takes, as for orvo_py_test below.
# Each test suite of the program is one ctest entry, named after the suite, that runs the suite's
# cases in one process (cmake/GTestSuites.cmake); PER_CASE makes one entry per case instead
# (<suite>.<case>), for programs whose cases take seconds each, so that ctest -j runs them side by
# side; WHOLE makes the whole program one entry (<name>), for programs of many suites of short
# cases, where a process for each suite would cost more than its cases.
function(orvo_test name)
    cmake_parse_arguments(T "THREADED;PER_CASE;WHOLE" "COST" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    if(NOT T_COST)
        set(T_COST 0)
    endif()
    if(ORVO_SANITIZE STREQUAL "address")
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SanitizerBss.cpp)
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    set(labels ${T_LABELS})
    if(T_THREADED)
        list(APPEND labels threaded)
        set_property(GLOBAL APPEND PROPERTY ORVO_THREADED_TARGETS ${name})
    endif()
    if(NOT labels)
        set(labels unit)
    endif()
    if(T_WHOLE)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 300 COST ${T_COST}
                             ENVIRONMENT "ORVO_SERIAL_LINKS=${ORVO_TEST_SERIAL_LINKS}"
                             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        return()
    endif()
    # The thread sanitizer's deadlock detector knows a lock by its address and forgets it only when
    # its heap block is freed: a test whose threads take several locks builds them on the heap
    # (its world in one block), so that the next case of the suite cannot build another lock
    # where one of them stood on the stack and have the two read as one lock taken in two orders.
    if(T_PER_CASE)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                             PROPERTIES LABELS "${labels}" TIMEOUT 300 COST ${T_COST}
                             ENVIRONMENT "ORVO_SERIAL_LINKS=${ORVO_TEST_SERIAL_LINKS}")
        return()
    endif()
    # The entries are written when the program is built; a build that leaves the program out
    # (the thread sanitizer's builds only the threaded tests) has none of them.
    set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
    file(WRITE ${include_file} "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nendif()\n")
    string(REPLACE ";" "|" label_text "${labels}")
    add_custom_command(
        TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}>
                -D CTEST_FILE=${ctest_file} -D TEST_LABELS=${label_text}
                "-D TEST_ENVIRONMENT=ORVO_SERIAL_LINKS=${ORVO_TEST_SERIAL_LINKS}"
                -D TEST_TIMEOUT=300 -D TEST_COST=${T_COST}
                -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
                -P ${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake
        BYPRODUCTS ${ctest_file}
        VERBATIM)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# orvo_py_test(<name> SCRIPT <file> [ARGS ...] [DEPENDS <targets...>] [THREADED] [PER_CLASS]
#              [COST <n>] [ENV <VAR=value...>])
# A process-level test written in Python; it gets the build directory in ORVO_BIN, and ENV;
# the programs it runs print their debug lines (ORVO_DEBUG), which tests wait on; a test of
# the default output takes the variable out.
# PER_CLASS: one ctest entry per unittest.TestCase class of the script, named <name>.<class>, so
# that ctest -j runs a long file's classes side by side (the class name follows ARGS).
# COST: about how many seconds the test (each entry) takes; ctest starts the costliest first,
# so that a long test does not begin last.
function(orvo_py_test name)
    cmake_parse_arguments(T "THREADED;PER_CLASS" "SCRIPT;COST" "ARGS;DEPENDS;LABELS;ENV" ${ARGN})
    set(entries "")
    if(T_PER_CLASS)
        # A new class in the script makes a new entry.
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${T_SCRIPT})
        file(STRINGS ${T_SCRIPT} classes REGEX "^class [A-Za-z_][A-Za-z0-9_]*\\(.*TestCase\\):")
        foreach(line IN LISTS classes)
            string(REGEX REPLACE "^class ([A-Za-z_][A-Za-z0-9_]*)\\(.*" "\\1" class "${line}")
            add_test(NAME ${name}.${class} COMMAND ${ORVO_PYTHON} ${T_SCRIPT} ${T_ARGS} ${class})
            list(APPEND entries ${name}.${class})
        endforeach()
        if(NOT entries)
            message(FATAL_ERROR "orvo_py_test(${name} PER_CLASS): no TestCase class in ${T_SCRIPT}")
        endif()
    else()
        add_test(NAME ${name} COMMAND ${ORVO_PYTHON} ${T_SCRIPT} ${T_ARGS})
        set(entries ${name})
    endif()
    set(labels python ${T_LABELS})
    if(T_THREADED)
        list(APPEND labels threaded)
        set_property(GLOBAL APPEND PROPERTY ORVO_THREADED_TARGETS ${T_DEPENDS})
    endif()
    set_tests_properties(${entries} PROPERTIES LABELS "${labels}" TIMEOUT 300
        ENVIRONMENT "ORVO_BIN=${PROJECT_BINARY_DIR}/bin;ORVO_DEBUG=1;ORVO_SERIAL_LINKS=${ORVO_TEST_SERIAL_LINKS};PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/peers;PYTHONDONTWRITEBYTECODE=1")
    if(T_ENV)
        set_property(TEST ${entries} APPEND PROPERTY ENVIRONMENT ${T_ENV})
    endif()
    if(T_COST)
        set_tests_properties(${entries} PROPERTIES COST ${T_COST})
    endif()
endfunction()
