# The tray program at a slow logon: its icon call behind a stand-in that refuses it for a while.
corvane_windows_program(brevant-portal-tray-slow-taskbar ${CMAKE_CURRENT_LIST_DIR}/slow_taskbar_main.cpp)

add_executable(slow_taskbar_tests
    ${CMAKE_CURRENT_LIST_DIR}/slow_taskbar_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp)
target_link_libraries(slow_taskbar_tests PRIVATE corvane_platform GTest::gtest_main)
corvane_warnings(slow_taskbar_tests)
add_dependencies(slow_taskbar_tests brevant-portal-tray-slow-taskbar url_recorder)
corvane_add_test(slow_taskbar_tests COMMAND slow_taskbar_tests TIMEOUT 180 LABELS windows)
