# The Linux tray program beside a minimal GTK StatusNotifierItem tray built here with the same
# flags: resident memory, time from start to the item registered, CPU time and wake-ups at idle.
if(NOT WIN32)
    add_executable(minimal_sni_tray ${CMAKE_CURRENT_LIST_DIR}/minimal_sni_tray.cpp)
    target_link_libraries(minimal_sni_tray PRIVATE PkgConfig::GTK3 PkgConfig::DBUSMENU)
    target_link_options(minimal_sni_tray PRIVATE -Wl,--as-needed)
    corvane_warnings(minimal_sni_tray)
    # bench/run.sh runs every *_bench program of the build folder.
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bin/tray_linux_bench
         CONTENT "#!/bin/sh\nexec bash ${CMAKE_SOURCE_DIR}/tests/linux/run-in-xvfb.sh /usr/bin/python3 \
${CMAKE_CURRENT_LIST_DIR}/tray_linux_bench.py $<TARGET_FILE:brevant-portal-tray> \
$<TARGET_FILE:minimal_sni_tray> ${CMAKE_SOURCE_DIR}/tests/linux/sni_watcher.py\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
endif()
