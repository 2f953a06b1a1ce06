# The tray icon host, checked in the test's own process: it carries the program's resources, so the
# icon group the host loads its larger images from is there.
add_executable(tray_icon_tests
    ${CMAKE_CURRENT_LIST_DIR}/tray_icon_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp
    $<TARGET_OBJECTS:brevant-portal-tray-resources>)
target_link_libraries(tray_icon_tests PRIVATE corvane_platform GTest::gtest_main)
target_compile_definitions(tray_icon_tests PRIVATE
    CORVANE_ICON_FILE="${CMAKE_SOURCE_DIR}/native/icons/icon.ico")
corvane_warnings(tray_icon_tests)
corvane_add_test(tray_icon_tests COMMAND tray_icon_tests TIMEOUT 120 LABELS windows)
