# The contact card in WebKitGTK, on a private Xvfb display and D-Bus session: the real program
# driven over its tray menu (card_program_test.py, reading the page through the probe module in the
# card process), and the origin check in a web view set up by the card's own code
# (card_origin_test.cpp); the link between the program and the card process (card_link_test.py).
set(card_tests_dir ${CMAKE_CURRENT_LIST_DIR}/card)

# GTK loads the probe from GTK_MODULES, which only the test harness sets. It links no WebKit.
add_library(card_probe MODULE ${card_tests_dir}/card_probe.cpp)
set_target_properties(card_probe PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                      CXX_VISIBILITY_PRESET hidden)
target_link_libraries(card_probe PRIVATE PkgConfig::GTK3 ${CMAKE_DL_LIBS})
corvane_warnings(card_probe)

# A clipboard manager that keeps a copy only when the program asks it to (the clipboard manager
# protocol), for the test of a copy that outlives the program.
add_executable(clipboard_manager ${card_tests_dir}/clipboard_manager.cpp)
set_target_properties(clipboard_manager PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_libraries(clipboard_manager PRIVATE PkgConfig::X11)
corvane_warnings(clipboard_manager)

add_executable(card_origin_tests ${card_tests_dir}/card_origin_test.cpp)
target_link_libraries(card_origin_tests PRIVATE corvane_card_window corvane_core GTest::gtest)
corvane_warnings(card_origin_tests)
corvane_add_test(card_origin
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-in-xvfb.sh $<TARGET_FILE:card_origin_tests>
    TIMEOUT 120 LABELS linux card)

corvane_add_test(card_program
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-in-xvfb.sh /usr/bin/python3
            ${card_tests_dir}/card_program_test.py
    TIMEOUT 300 LABELS linux card)

# The link to the card process as a broken or subverted card uses it (a stand-in card program),
# and the real card with the program stopped.
corvane_add_test(card_link
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-in-xvfb.sh /usr/bin/python3
            ${card_tests_dir}/card_link_test.py
    TIMEOUT 300 LABELS linux card)

# The program's side against a real card process (the activation token, the process's end).
add_executable(card_host_tests ${card_tests_dir}/card_host_test.cpp)
target_link_libraries(card_host_tests PRIVATE corvane_platform GTest::gtest)
add_dependencies(card_host_tests brevant-portal-tray-card)
corvane_warnings(card_host_tests)
corvane_add_test(card_host
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-in-xvfb.sh $<TARGET_FILE:card_host_tests>
    TIMEOUT 120 LABELS linux card)
