# The Linux program on a real GNOME Shell (headless, Wayland, with the AppIndicator extension and
# its own Xwayland): the item in the top bar, its menu, and a copy that reaches the compositor.
corvane_add_test(linux_gnome_shell
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-in-gnome-shell.sh /usr/bin/python3
            ${CMAKE_CURRENT_LIST_DIR}/gnome_shell_test.py
    ENVIRONMENT CORVANE_PROGRAM=$<TARGET_FILE:brevant-portal-tray>
    TIMEOUT 400 LABELS linux)
# The shell's Xwayland takes the first X display it finds free, and a whole compositor is heavy on a
# two-core machine: it runs alone.
set_tests_properties(linux_gnome_shell PROPERTIES RUN_SERIAL ON)
