# The Debian package: built from the Linux program's install rules.
if(NOT TARGET brevant-portal-tray)
    add_custom_target(package-deb
        COMMAND ${CMAKE_COMMAND} -E echo
                "Debian package skipped: this build has no Linux program (target brevant-portal-tray)"
        VERBATIM)
    return()
endif()
