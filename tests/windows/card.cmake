# The real contact card window, with the web view replaced by a stand-in behind the same seam.
corvane_windows_program(brevant-portal-tray-card-double
    ${CMAKE_CURRENT_LIST_DIR}/card_double_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/card_webview_double.cpp)
target_include_directories(brevant-portal-tray-card-double PRIVATE ${CMAKE_SOURCE_DIR}/tests)

add_executable(card_window_tests
    ${CMAKE_CURRENT_LIST_DIR}/card_window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp)
target_link_libraries(card_window_tests PRIVATE corvane_platform GTest::gtest_main)
corvane_warnings(card_window_tests)
add_dependencies(card_window_tests brevant-portal-tray-card-double)
corvane_add_test(card_window_tests COMMAND card_window_tests TIMEOUT 300 LABELS windows)
