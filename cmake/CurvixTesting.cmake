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
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${SUITE_TIMEOUT} TEST_LIST ${name}_TESTS)

    # The labels go on afterwards, from a file CTest reads after the discovered tests: passed
    # through the discovery's properties, every label after the first would be taken for a
    # property name and lost.
    set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${labels_file}" "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${SUITE_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()
