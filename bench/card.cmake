# The Linux card against a bare WebKitGTK window loading the same page files from disk: time from
# the menu choice to the page hydrated, and resident memory with the card open.
if(NOT WIN32)
    add_executable(bare_webkit_window ${CMAKE_CURRENT_LIST_DIR}/bare_webkit_window.cpp)
    target_link_libraries(bare_webkit_window PRIVATE PkgConfig::WEBKIT2GTK)
    corvane_warnings(bare_webkit_window)
endif()
