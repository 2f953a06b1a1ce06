# The Linux card against a bare WebKitGTK window loading the same page files from disk: time from
# the menu choice to the page hydrated, and resident memory with the card open.
if(NOT WIN32)
    add_executable(bare_webkit_window ${CMAKE_CURRENT_LIST_DIR}/bare_webkit_window.cpp)
    target_link_libraries(bare_webkit_window PRIVATE PkgConfig::WEBKIT2GTK)
    corvane_warnings(bare_webkit_window)
endif()

# bench/run.sh runs every bin/*_bench; this one needs a display and a session bus of its own.
if(NOT WIN32)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bin/card_bench
         CONTENT "#!/bin/sh\nCORVANE_BINARY_DIR=${CMAKE_BINARY_DIR} exec bash ${CMAKE_SOURCE_DIR}/tests/linux/run-in-xvfb.sh /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/card_bench.py\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
