# On Linux the clipboard is GTK's.
if(NOT WIN32)
    if(NOT TARGET PkgConfig::GTK3)
        pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0)
    endif()
    target_link_libraries(corvane_core PUBLIC PkgConfig::GTK3)
endif()
