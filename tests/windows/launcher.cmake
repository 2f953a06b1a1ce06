# The launcher on the real system: a fake browser program and a test program that starts it
# through the launcher, under Wine.
add_executable(launcher_fake_browser ${CMAKE_CURRENT_LIST_DIR}/launcher_fake_browser.cpp)
target_link_options(launcher_fake_browser PRIVATE -municode)
target_compile_options(launcher_fake_browser PRIVATE -municode)
target_link_libraries(launcher_fake_browser PRIVATE nlohmann_json_headers shell32 user32)
corvane_warnings(launcher_fake_browser)

add_executable(launcher_windows_test ${CMAKE_CURRENT_LIST_DIR}/launcher_test.cpp)
target_link_libraries(launcher_windows_test PRIVATE corvane_platform GTest::gtest_main shell32 user32)
add_dependencies(launcher_windows_test launcher_fake_browser)
corvane_warnings(launcher_windows_test)
corvane_add_test(launcher_windows COMMAND launcher_windows_test TIMEOUT 180 LABELS windows)
# The app window's constraint at 125 % and 150 % display scale, in a prefix of its own.
corvane_add_test(launcher_windows_scaled
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-at-dpi.sh 120 144 --
            $<TARGET_FILE:launcher_windows_test> --gtest_filter=*LogicalSizeAtTheDisplayScale
    TIMEOUT 180 LABELS windows)
