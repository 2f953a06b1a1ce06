# The clipboard copy on GTK's clipboard, on a private Xvfb display, read back with xclip.
add_executable(clipboard_gtk_tests ${CMAKE_CURRENT_LIST_DIR}/clipboard_test.cpp)
target_link_libraries(clipboard_gtk_tests PRIVATE corvane_platform GTest::gtest_main)
corvane_warnings(clipboard_gtk_tests)
corvane_add_test(clipboard_gtk
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-in-xvfb.sh $<TARGET_FILE:clipboard_gtk_tests>
    TIMEOUT 60 LABELS linux)
