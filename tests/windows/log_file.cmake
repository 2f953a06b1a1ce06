# The log file the real program keeps under Wine: its lines, rotation with many instances, and a
# log folder that cannot be made.
corvane_windows_program(brevant-portal-tray-no-icon ${CMAKE_CURRENT_LIST_DIR}/no_icon_main.cpp)

# Many writers through the real sink at once.
add_executable(log_writer ${CMAKE_CURRENT_LIST_DIR}/log_writer.cpp)
target_link_libraries(log_writer PRIVATE corvane_platform)
corvane_warnings(log_writer)

add_executable(log_file_tests
    ${CMAKE_CURRENT_LIST_DIR}/log_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp)
target_link_libraries(log_file_tests PRIVATE corvane_platform GTest::gtest_main)
corvane_warnings(log_file_tests)
add_dependencies(log_file_tests brevant-portal-tray brevant-portal-tray-no-icon log_writer
                 url_recorder)
corvane_add_test(log_file_tests COMMAND log_file_tests TIMEOUT 300 LABELS windows)
