# The tray icon host, checked in the test's own process: it carries the program's resources, so the
# icon group the host loads its larger images from is there.
add_executable(tray_icon_tests
    ${CMAKE_CURRENT_LIST_DIR}/tray_icon_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/strict_notification_area.cpp
    $<TARGET_OBJECTS:brevant-portal-tray-resources>)
target_link_libraries(tray_icon_tests PRIVATE corvane_platform corvane_fake_shell GTest::gtest_main)
target_compile_definitions(tray_icon_tests PRIVATE
    CORVANE_ICON_FILE="${CMAKE_SOURCE_DIR}/native/icons/icon.ico")
corvane_warnings(tray_icon_tests)
corvane_add_test(tray_icon_tests COMMAND tray_icon_tests TIMEOUT 300 LABELS windows)

# The same image check at 96, 120, 144 and 192 DPI, each set in a prefix of its own (the scale
# belongs to the whole prefix, and the shared session stays at 96 DPI).
add_test(NAME tray_icon_scale
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/tray_scale_test.py
                 --checks $<TARGET_FILE:tray_icon_tests>
                 --template ${CORVANE_TEST_STATE}/template
                 --work ${CMAKE_BINARY_DIR}/tray-scale-test)
set_tests_properties(tray_icon_scale PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120
                                                LABELS windows)
