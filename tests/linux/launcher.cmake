# The launcher's Linux services on the real system.
add_executable(launcher_linux_test ${CMAKE_CURRENT_LIST_DIR}/launcher_test.cpp)
target_link_libraries(launcher_linux_test PRIVATE corvane_platform GTest::gtest_main)
corvane_warnings(launcher_linux_test)
corvane_add_test(launcher_linux COMMAND launcher_linux_test TIMEOUT 60 LABELS linux)
