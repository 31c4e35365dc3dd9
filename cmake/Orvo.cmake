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

# orvo_test(<name> SOURCES <files...> LIBS <libs...> [THREADED] [LABELS <l...>])
# THREADED tests are also built and run under ThreadSanitizer.
function(orvo_test name)
    cmake_parse_arguments(T "THREADED" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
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
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${labels}" TIMEOUT 300
                         ENVIRONMENT "ORVO_SERIAL_LINKS=${ORVO_TEST_SERIAL_LINKS}")
endfunction()

# orvo_py_test(<name> SCRIPT <file> [ARGS ...] [DEPENDS <targets...>] [THREADED])
# A process-level test written in Python; it gets the build directory in ORVO_BIN, and the
# programs it runs print their debug lines (ORVO_DEBUG), which tests wait on; a test of the
# default output takes the variable out.
function(orvo_py_test name)
    cmake_parse_arguments(T "THREADED" "SCRIPT" "ARGS;DEPENDS;LABELS" ${ARGN})
    add_test(NAME ${name} COMMAND ${ORVO_PYTHON} ${T_SCRIPT} ${T_ARGS})
    set(labels python ${T_LABELS})
    if(T_THREADED)
        list(APPEND labels threaded)
        set_property(GLOBAL APPEND PROPERTY ORVO_THREADED_TARGETS ${T_DEPENDS})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 300
        ENVIRONMENT "ORVO_BIN=${PROJECT_BINARY_DIR}/bin;ORVO_DEBUG=1;ORVO_SERIAL_LINKS=${ORVO_TEST_SERIAL_LINKS};PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/peers;PYTHONDONTWRITEBYTECODE=1")
endfunction()
