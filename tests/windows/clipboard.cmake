# The clipboard copy on the real Win32 clipboard under Wine, with a second process that reads the
# clipboard back or holds it open.
add_executable(clipboard_holder ${CMAKE_CURRENT_LIST_DIR}/clipboard_holder.cpp)
corvane_warnings(clipboard_holder)

add_executable(clipboard_win32_tests ${CMAKE_CURRENT_LIST_DIR}/clipboard_test.cpp)
target_link_libraries(clipboard_win32_tests PRIVATE corvane_platform GTest::gtest_main)
corvane_warnings(clipboard_win32_tests)
add_dependencies(clipboard_win32_tests clipboard_holder)
corvane_add_test(clipboard_win32 COMMAND clipboard_win32_tests TIMEOUT 120 LABELS windows)
