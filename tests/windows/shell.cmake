# The real tray program under Wine, driven from outside by a gtest program, and its resources.
add_executable(url_recorder WIN32 ${CMAKE_CURRENT_LIST_DIR}/fixtures/url_recorder.cpp)
target_link_libraries(url_recorder PRIVATE shell32)
corvane_warnings(url_recorder)

add_executable(shell_tests
    ${CMAKE_CURRENT_LIST_DIR}/shell_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_registry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp)
target_link_libraries(shell_tests PRIVATE corvane_platform psapi GTest::gtest_main)
corvane_warnings(shell_tests)
add_dependencies(shell_tests brevant-portal-tray url_recorder launcher_fake_browser)
corvane_add_test(shell_tests COMMAND shell_tests TIMEOUT 300 LABELS windows)

corvane_add_test(program_resources
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_resources.py
            $<TARGET_FILE:brevant-portal-tray> ${CMAKE_SOURCE_DIR}/native/icons/icon.ico
            ${CORVANE_DEFAULT_ICON_TABLE}
    TIMEOUT 60 LABELS windows)
