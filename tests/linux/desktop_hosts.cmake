# The Linux program against the kinds of desktop it meets (watchers that refuse or have no host, no
# tray at all, focus tokens, GLib's reading of the login entry, a silent session bus): on a private
# Xvfb display and D-Bus session, with a fake browser in a mount namespace of the test's own.
corvane_add_test(linux_desktop_hosts
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-in-xvfb.sh /usr/bin/python3
            ${CMAKE_CURRENT_LIST_DIR}/desktop_hosts_test.py
    ENVIRONMENT CORVANE_PROGRAM=$<TARGET_FILE:brevant-portal-tray>
    TIMEOUT 180 LABELS linux)
