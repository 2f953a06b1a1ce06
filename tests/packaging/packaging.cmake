# The packages for deployment (label `package`). `make package` builds them; these tests look at
# what was built and build further variants of their own (other versions, signed copies).
if(WIN32)
    add_executable(package_install_checks ${CMAKE_CURRENT_LIST_DIR}/installed_program_test.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/../windows/program_driver.cpp)
    target_link_libraries(package_install_checks PRIVATE corvane_platform GTest::gtest_main)
    corvane_warnings(package_install_checks)

    # Runs Linux tools and Wine itself (in a prefix of its own), so not through the emulator; the
    # session fixture still makes the template prefix it copies.
    corvane_add_test(package_msi
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/msi_test.py
                --package ${CORVANE_MSI_FILE}
                --program $<TARGET_FILE:brevant-portal-tray>
                --staged-program ${CMAKE_BINARY_DIR}/msi/stage/brevant-portal-tray.exe
                --checks $<TARGET_FILE:package_install_checks>
                --make-msi ${CORVANE_MSI_SCRIPT} --wxs ${CORVANE_MSI_SOURCE}
                --icon ${CMAKE_SOURCE_DIR}/native/icons/icon.ico
                --template ${CORVANE_TEST_STATE}/template
                --work ${CMAKE_BINARY_DIR}/package-test/msi
        TIMEOUT 300 LABELS package)

    # The technician's check, run from the installed package against prepared states of the
    # machine: a stand-in web view loader, the fake browser, and an icon taken away from outside.
    add_library(loader_stand_in SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/loader_stand_in.cpp)
    set_target_properties(loader_stand_in PROPERTIES PREFIX "" OUTPUT_NAME WebView2Loader
                          LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures/loader
                          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures/loader)
    target_link_options(loader_stand_in PRIVATE -static -static-libgcc)
    corvane_warnings(loader_stand_in)
    add_executable(tray_icon_remover ${CMAKE_CURRENT_LIST_DIR}/fixtures/tray_icon_remover.cpp)
    target_link_libraries(tray_icon_remover PRIVATE shell32)
    corvane_warnings(tray_icon_remover)
    add_executable(tray_cover ${CMAKE_CURRENT_LIST_DIR}/fixtures/tray_cover.cpp)
    corvane_warnings(tray_cover)
    add_custom_target(portal_check_fixtures ALL
        DEPENDS loader_stand_in tray_icon_remover tray_cover launcher_fake_browser
                brevant-portal-check)
    corvane_add_test(package_portal_check
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/portal_check_test.py
                --program $<TARGET_FILE:brevant-portal-tray>
                --check $<TARGET_FILE:brevant-portal-check>
                --loader $<TARGET_FILE:loader_stand_in>
                --browser $<TARGET_FILE:launcher_fake_browser>
                --remover $<TARGET_FILE:tray_icon_remover>
                --cover $<TARGET_FILE:tray_cover>
                --make-msi ${CORVANE_MSI_SCRIPT} --wxs ${CORVANE_MSI_SOURCE}
                --icon ${CMAKE_SOURCE_DIR}/native/icons/icon.ico
                --template ${CORVANE_TEST_STATE}/template
                --work ${CMAKE_BINARY_DIR}/package-test/portal-check
        TIMEOUT 600 LABELS package)

    add_test(NAME package_signing
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/signing_test.sh
                     $<TARGET_FILE:brevant-portal-tray> ${CMAKE_SOURCE_DIR}/native/icons/icon.ico
                     ${CORVANE_MSI_SOURCE} ${CORVANE_MSI_SCRIPT}
                     ${CMAKE_BINARY_DIR}/package-test/signing)
    set_tests_properties(package_signing PROPERTIES TIMEOUT 120 LABELS package)
else()
    include(${CMAKE_CURRENT_LIST_DIR}/deb.cmake)
endif()
