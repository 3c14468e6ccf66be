# How the tests are registered with CTest.
#
# A test that skipped a case and failed none exits 77 (tests/support/skips.h), which CTest
# records as skipped, not passed. So that such a skip names exactly what did not run, the cases
# that need something an ordinary run may lack (root, another user, a mount namespace, file
# attributes, a folder whose names ignore letter case) form tests of their own, with a label
# saying what they need; the rest of the executable is a test that runs everywhere.

# The exit code of a test that skipped a case and failed none.
set(TOLVAREN_SKIPPED_EXIT 77)
# What GoogleTest prints at the end when its filter selected no case.
set(TOLVAREN_NO_GTEST_CASE "\\] 0 tests from 0 test suites ran")

# Called at the end of each folder's list: its tests report such a run as skipped.
function(tolvaren_report_skips)
    get_property(tests DIRECTORY PROPERTY TESTS)
    if(tests)
        set_tests_properties(${tests} PROPERTIES SKIP_RETURN_CODE ${TOLVAREN_SKIPPED_EXIT})
    endif()
endfunction()

# tolvaren_add_grouped_test(NAME <name> COMMAND <target> [<argument>...]
#                           FORM gtest|qtest LABELS <label>... [PROPERTIES <property> <value>...]
#                           GROUPS [<group> <label> <cases>]...)
#
# Registers <name>, every case of the executable but those of the groups, and <name>.<group>
# for each group, labelled besides with <label>. <cases> is a GoogleTest filter (patterns
# separated by ":") for FORM gtest, test functions separated by ":" for FORM qtest (the rest
# then runs with --except, tests/ui/qtestmain.h). A group whose filter selects no case fails, so
# that a case renamed away from its pattern cannot go quietly untested.
function(tolvaren_add_grouped_test)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;FORM" "COMMAND;LABELS;PROPERTIES;GROUPS")
    list(LENGTH arg_GROUPS length)
    math(EXPR rest "${length} % 3")
    if(length EQUAL 0 OR NOT rest EQUAL 0 OR NOT arg_FORM MATCHES "^(gtest|qtest)$")
        message(FATAL_ERROR "tolvaren_add_grouped_test(${arg_NAME}): FORM gtest|qtest and "
                            "GROUPS of three: name, label, cases")
    endif()
    set(groups ${arg_GROUPS})
    set(all_cases)
    set(names ${arg_NAME})
    while(groups)
        list(POP_FRONT groups group label cases)
        list(APPEND all_cases ${cases})
        if(arg_FORM STREQUAL "gtest")
            add_test(NAME ${arg_NAME}.${group} COMMAND ${arg_COMMAND} --gtest_filter=${cases})
            set_tests_properties(${arg_NAME}.${group} PROPERTIES
                                 FAIL_REGULAR_EXPRESSION "${TOLVAREN_NO_GTEST_CASE}")
        else()
            string(REPLACE ":" ";" functions "${cases}")
            add_test(NAME ${arg_NAME}.${group} COMMAND ${arg_COMMAND} ${functions})
        endif()
        set_tests_properties(${arg_NAME}.${group} PROPERTIES LABELS "${arg_LABELS};${label}")
        list(APPEND names ${arg_NAME}.${group})
    endwhile()
    list(JOIN all_cases ":" all_cases)
    if(arg_FORM STREQUAL "gtest")
        add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND} --gtest_filter=-${all_cases})
    else()
        add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND} --except=${all_cases})
    endif()
    set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
    if(arg_PROPERTIES)
        set_tests_properties(${names} PROPERTIES ${arg_PROPERTIES})
    endif()
endfunction()

# CTest keeps only the first KiB of a passed or skipped test's output in its record; the
# summary of the test command reads the reasons of skips from there, so it keeps it whole.
file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
     "set(CTEST_CUSTOM_MAXIMUM_PASSED_TEST_OUTPUT_SIZE 1048576)\n"
     "set(CTEST_CUSTOM_MAXIMUM_FAILED_TEST_OUTPUT_SIZE 1048576)\n")
