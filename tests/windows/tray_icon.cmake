# The tray icon's removal, checked in the test's own process.
add_executable(tray_icon_tests
    ${CMAKE_CURRENT_LIST_DIR}/tray_icon_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp)
target_link_libraries(tray_icon_tests PRIVATE corvane_platform GTest::gtest_main)
corvane_warnings(tray_icon_tests)
corvane_add_test(tray_icon_tests COMMAND tray_icon_tests TIMEOUT 120 LABELS windows)
