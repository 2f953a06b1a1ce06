# The packages for deployment, built by `make package` into build/packages/: the Windows Installer
# package from the Windows build, the Debian package from the Linux build. Neither is part of the
# default build; each is its own target (package-msi, package-deb).
set(CORVANE_PACKAGE_DIR ${CMAKE_SOURCE_DIR}/build/packages CACHE PATH
    "Folder that receives the packages")
set(CORVANE_PACKAGE_VERSION ${PROJECT_VERSION})
set(CORVANE_PACKAGE_NAME brevant-support-portal-tray)

if(WIN32)
    set(CORVANE_WEBVIEW2_LOADER "" CACHE FILEPATH
        "WebView2Loader.dll to ship beside the program (empty: not shipped)")
    set(CORVANE_WEBVIEW2_LOADER_LICENSE "" CACHE FILEPATH
        "The licence notice shipped with WebView2Loader.dll (default: LICENSE.txt beside it)")
    set(CORVANE_SIGN_CERT "" CACHE FILEPATH
        "PKCS#12 code-signing certificate (empty: the program and the package stay unsigned)")
    set(CORVANE_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File that holds the certificate's password")
    set(CORVANE_SIGN_TIMESTAMP_URL "http://timestamp.digicert.com" CACHE STRING
        "RFC 3161 time-stamp server for signatures (empty: no time stamp)")

    set(loader_license "${CORVANE_WEBVIEW2_LOADER_LICENSE}")
    if(CORVANE_WEBVIEW2_LOADER)
        if(NOT EXISTS "${CORVANE_WEBVIEW2_LOADER}")
            message(FATAL_ERROR "CORVANE_WEBVIEW2_LOADER: ${CORVANE_WEBVIEW2_LOADER} does not exist")
        endif()
        if(NOT loader_license)
            get_filename_component(loader_dir "${CORVANE_WEBVIEW2_LOADER}" DIRECTORY)
            set(loader_license "${loader_dir}/LICENSE.txt")
        endif()
        if(NOT EXISTS "${loader_license}")
            message(FATAL_ERROR "WebView2Loader.dll is shipped only with its licence notice: "
                                "set CORVANE_WEBVIEW2_LOADER_LICENSE (${loader_license} does not exist)")
        endif()
    endif()
    if(NOT CORVANE_WEBVIEW2_LOADER)
        message(WARNING "Packages: the Windows package is built WITHOUT the web view loader "
                        "(WebView2Loader.dll), so its contact card shows a box instead of its "
                        "page; set CORVANE_WEBVIEW2_LOADER (make package WEBVIEW2_LOADER=<path>)")
    endif()
    if(CORVANE_SIGN_CERT OR CORVANE_SIGN_PASSWORD_FILE)
        message(STATUS "Packages: the program and the package will be signed with ${CORVANE_SIGN_CERT}")
    else()
        message(STATUS "Packages: unsigned (set CORVANE_SIGN_CERT and CORVANE_SIGN_PASSWORD_FILE to sign)")
    endif()

    set(CORVANE_MSI_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/make-msi.cmake)
    set(CORVANE_MSI_SOURCE ${CMAKE_SOURCE_DIR}/native/windows/installer.wxs)
    set(CORVANE_MSI_FILE
        ${CORVANE_PACKAGE_DIR}/${CORVANE_PACKAGE_NAME}-${CORVANE_PACKAGE_VERSION}-x64.msi)
    set(msi_inputs $<TARGET_FILE:brevant-portal-tray> $<TARGET_FILE:brevant-portal-check>
                   ${CMAKE_SOURCE_DIR}/native/icons/icon.ico
                   ${CORVANE_MSI_SOURCE} ${CORVANE_MSI_SCRIPT})
    foreach(file IN ITEMS "${CORVANE_WEBVIEW2_LOADER}" "${loader_license}" "${CORVANE_SIGN_CERT}"
                          "${CORVANE_SIGN_PASSWORD_FILE}")
        if(file)
            list(APPEND msi_inputs "${file}")
        endif()
    endforeach()
    if(NOT CORVANE_WEBVIEW2_LOADER)
        set(loader_license "")
    endif()
    add_custom_command(
        OUTPUT ${CORVANE_MSI_FILE}
        COMMAND ${CMAKE_COMMAND}
                -D PROGRAM=$<TARGET_FILE:brevant-portal-tray>
                -D CHECK=$<TARGET_FILE:brevant-portal-check>
                -D ICON=${CMAKE_SOURCE_DIR}/native/icons/icon.ico
                -D WXS=${CORVANE_MSI_SOURCE}
                -D VERSION=${CORVANE_PACKAGE_VERSION}
                -D OUTPUT=${CORVANE_MSI_FILE}
                -D WORK_DIR=${CMAKE_BINARY_DIR}/msi
                "-DWEBVIEW2_LOADER=${CORVANE_WEBVIEW2_LOADER}"
                "-DWEBVIEW2_LOADER_LICENSE=${loader_license}"
                "-DSIGN_CERT=${CORVANE_SIGN_CERT}"
                "-DSIGN_PASSWORD_FILE=${CORVANE_SIGN_PASSWORD_FILE}"
                "-DSIGN_TIMESTAMP_URL=${CORVANE_SIGN_TIMESTAMP_URL}"
                -P ${CORVANE_MSI_SCRIPT}
        DEPENDS ${msi_inputs}
        COMMENT "Windows Installer package"
        VERBATIM)
    add_custom_target(package-msi DEPENDS ${CORVANE_MSI_FILE})
else()
    include(${CMAKE_SOURCE_DIR}/cmake/package-deb.cmake)
endif()
