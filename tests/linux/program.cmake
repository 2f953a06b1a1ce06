# The Linux program end to end: on a private Xvfb display and D-Bus session, with a StatusNotifier
# watcher of our own, a fake browser at the fixed path the program looks at (in a mount namespace
# of the test's own) and a recording URL handler.
add_library(dialog_probe MODULE ${CMAKE_CURRENT_LIST_DIR}/dialog_probe.cpp)
target_link_libraries(dialog_probe PRIVATE PkgConfig::GTK3 PkgConfig::X11)
corvane_warnings(dialog_probe)
add_executable(print_default_icon ${CMAKE_CURRENT_LIST_DIR}/print_default_icon.cpp)
target_link_libraries(print_default_icon PRIVATE corvane_core)
corvane_warnings(print_default_icon)
corvane_add_test(linux_program
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-in-xvfb.sh /usr/bin/python3
            ${CMAKE_CURRENT_LIST_DIR}/program_test.py
    ENVIRONMENT CORVANE_PROGRAM=$<TARGET_FILE:brevant-portal-tray>
                CORVANE_DIALOG_PROBE=$<TARGET_FILE:dialog_probe>
                CORVANE_PRINT_ICON=$<TARGET_FILE:print_default_icon>
    TIMEOUT 300 LABELS linux)
