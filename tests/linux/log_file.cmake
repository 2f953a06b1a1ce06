# The log file's Linux parts on the real system.
add_executable(log_file_linux_test ${CMAKE_CURRENT_LIST_DIR}/log_file_test.cpp)
target_link_libraries(log_file_linux_test PRIVATE corvane_platform GTest::gtest_main)
corvane_warnings(log_file_linux_test)
corvane_add_test(log_file_linux COMMAND log_file_linux_test TIMEOUT 120 LABELS linux)
