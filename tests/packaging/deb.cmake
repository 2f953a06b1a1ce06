# The Debian package (Linux build). Without a Linux program there is nothing to package: the test
# says so and is reported as skipped.
if(CORVANE_DEB_SKIPPED)
    add_test(NAME package_deb COMMAND ${CMAKE_COMMAND} -E echo "${CORVANE_DEB_SKIPPED}")
    set_tests_properties(package_deb PROPERTIES LABELS package
                         SKIP_REGULAR_EXPRESSION "Debian package skipped")
    return()
endif()
set(module_arguments)
foreach(module IN LISTS CORVANE_DEB_MODULES)
    list(APPEND module_arguments --module $<TARGET_FILE_NAME:${module}>)
endforeach()
add_test(NAME package_deb
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/deb_test.py
                 --package ${CORVANE_DEB_FILE}
                 --work ${CMAKE_BINARY_DIR}/package-test/deb
                 --tray-check ${CMAKE_CURRENT_LIST_DIR}/tray_item_check.py
                 --watcher ${CMAKE_SOURCE_DIR}/tests/linux/sni_watcher.py
                 --run-in-xvfb ${CMAKE_SOURCE_DIR}/tests/linux/run-in-xvfb.sh
                 ${module_arguments})
set_tests_properties(package_deb PROPERTIES TIMEOUT 300 LABELS package)
