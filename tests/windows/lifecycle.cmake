# The tray program's life as Windows and its administrators see it: asked to end by the session and
# by an installer's Restart Manager, started again after an upgrade, and started as administrator.
corvane_windows_program(brevant-portal-tray-above-desktop
    ${CMAKE_CURRENT_LIST_DIR}/system_seams_main.cpp)

add_executable(lifecycle_tests
    ${CMAKE_CURRENT_LIST_DIR}/session_end_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/elevated_start_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp)
target_link_libraries(lifecycle_tests PRIVATE corvane_platform GTest::gtest_main)
corvane_warnings(lifecycle_tests)
add_dependencies(lifecycle_tests brevant-portal-tray brevant-portal-tray-card-double
                 brevant-portal-tray-above-desktop url_recorder)
corvane_add_test(lifecycle_tests COMMAND lifecycle_tests TIMEOUT 300 LABELS windows)
