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

    add_test(NAME package_signing
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/signing_test.sh
                     $<TARGET_FILE:brevant-portal-tray> ${CMAKE_SOURCE_DIR}/native/icons/icon.ico
                     ${CORVANE_MSI_SOURCE} ${CORVANE_MSI_SCRIPT}
                     ${CMAKE_BINARY_DIR}/package-test/signing)
    set_tests_properties(package_signing PROPERTIES TIMEOUT 120 LABELS package)
else()
    include(${CMAKE_CURRENT_LIST_DIR}/deb.cmake)
endif()
