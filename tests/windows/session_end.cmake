# The tray program asked to end by the session and by an installer's Restart Manager.
add_executable(session_end_tests
    ${CMAKE_CURRENT_LIST_DIR}/session_end_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp)
target_link_libraries(session_end_tests PRIVATE corvane_platform GTest::gtest_main)
corvane_warnings(session_end_tests)
add_dependencies(session_end_tests brevant-portal-tray brevant-portal-tray-card-double url_recorder)
corvane_add_test(session_end_tests COMMAND session_end_tests TIMEOUT 300 LABELS windows)
