# The Preferences write killed at random moments, on the real file system.
add_executable(interrupted_write_test ${CMAKE_CURRENT_LIST_DIR}/interrupted_write_test.cpp)
target_link_libraries(interrupted_write_test PRIVATE corvane_platform GTest::gtest_main)
corvane_warnings(interrupted_write_test)
corvane_add_test(interrupted_write COMMAND interrupted_write_test TIMEOUT 120 LABELS linux)
