# Test registration. Windows test programs run under Wine (through CMAKE_CROSSCOMPILING_EMULATOR)
# inside one Wine session per test run: a private Xvfb display and a warm Wine server, started by
# the fixture below and stopped by process id at the end.
set(CORVANE_TEST_STATE ${CMAKE_BINARY_DIR}/test-session)

if(WIN32)
    add_test(NAME wine_session_start
             COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/wine-session.sh start ${CORVANE_TEST_STATE})
    add_test(NAME wine_session_stop
             COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/wine-session.sh stop ${CORVANE_TEST_STATE})
    set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)
    set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()

# corvane_add_test(<name> COMMAND <target-or-program> [args...] [TIMEOUT <s>] [LABELS <l>...])
# registers a test; on Windows it runs under Wine inside the session. The session's tests share its
# display, its prefix and what they put there (the tray, the clipboard, registry handlers, windows
# found by class), so they hold the session's lock: `ctest -j` runs them one at a time.
function(corvane_add_test name)
    cmake_parse_arguments(arg "" "TIMEOUT" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 120)
    endif()
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
    set(env CORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR} CORVANE_BINARY_DIR=${CMAKE_BINARY_DIR} ${arg_ENVIRONMENT})
    if(WIN32)
        list(APPEND env CORVANE_WINE_STATE=${CORVANE_TEST_STATE})
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine_session)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT} ENVIRONMENT "${env}")
    if(arg_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
    endif()
endfunction()
