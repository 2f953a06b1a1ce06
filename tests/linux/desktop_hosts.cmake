# The Linux program against the kinds of desktop it meets (watchers that refuse or have no host, no
# tray at all, focus tokens, GLib's reading of the login entry, a silent session bus): on a private
# Xvfb display and D-Bus session, with a fake browser in a mount namespace of the test's own.
corvane_add_test(linux_desktop_hosts
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-in-xvfb.sh /usr/bin/python3
            ${CMAKE_CURRENT_LIST_DIR}/desktop_hosts_test.py
    ENVIRONMENT CORVANE_PROGRAM=$<TARGET_FILE:brevant-portal-tray>
    TIMEOUT 180 LABELS linux)
# The tray icon on panels that come after it, read it at once or give it slots of other sizes: a
# real XEMBED tray (trayer) photographed, a host reading the menu at registration 50 times with
# both cores busy, the lines about a panel that starts after the program.
corvane_add_test(linux_tray_panels
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-in-xvfb.sh /usr/bin/python3
            ${CMAKE_CURRENT_LIST_DIR}/tray_panels_test.py
    ENVIRONMENT CORVANE_PROGRAM=$<TARGET_FILE:brevant-portal-tray>
                CORVANE_PRINT_ICON=$<TARGET_FILE:print_default_icon>
                CORVANE_ICON_32=${PROJECT_SOURCE_DIR}/native/icons/32x32.png
    TIMEOUT 900 LABELS linux)
