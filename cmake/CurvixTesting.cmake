# curvix_add_test_suite(NAME
#                       SOURCES file...
#                       LINKS library...
#                       LABELS label...
#                       [TIMEOUT seconds])
#
# One GoogleTest executable whose tests CTest runs one by one, each with the labels and the
# time limit given (120 s unless said otherwise).
function(curvix_add_test_suite name)
    cmake_parse_arguments(SUITE "" "TIMEOUT" "SOURCES;LINKS;LABELS" ${ARGN})

    if(NOT SUITE_TIMEOUT)
        set(SUITE_TIMEOUT 120)
    endif()

    add_executable(${name} ${SUITE_SOURCES})
    target_link_libraries(${name} PRIVATE ${SUITE_LINKS} curvix_warnings)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${SUITE_TIMEOUT} LABELS "${SUITE_LABELS}")
endfunction()
