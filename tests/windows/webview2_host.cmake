# The WebView2 host of the contact card against a stand-in runtime built on our own declarations.
add_executable(webview2_host_tests
    ${CMAKE_CURRENT_LIST_DIR}/webview2_host_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fake_webview2_runtime.cpp)
target_link_libraries(webview2_host_tests PRIVATE corvane_platform GTest::gmock GTest::gtest_main ole32)
corvane_warnings(webview2_host_tests)
corvane_add_test(webview2_host_tests COMMAND webview2_host_tests TIMEOUT 120 LABELS windows)
