# Builds the Windows Installer package; run as a script (cmake -P) by the package-msi target and by
# the packaging tests, which build other versions and signed variants with it.
#
#   -D PROGRAM=<brevant-portal-tray.exe>   -D ICON=<icon.ico>   -D WXS=<installer.wxs>
#   -D OUTPUT=<package.msi>                -D WORK_DIR=<scratch folder, emptied first>
#   -D VERSION=<x.y.z>                     (default 1.0.0)
#   -D WEBVIEW2_LOADER=<WebView2Loader.dll> -D WEBVIEW2_LOADER_LICENSE=<its licence notice>
#                                          (optional; both or neither)
#   -D CHECK=<brevant-portal-check.exe>     (optional: the technician's check, installed beside it)
#   -D SIGN_CERT=<PKCS#12 file> -D SIGN_PASSWORD_FILE=<file holding its password>
#   -D SIGN_TIMESTAMP_URL=<RFC 3161 server>  (optional; empty: signed without a time stamp)
#
# The program is copied into WORK_DIR/stage and signed there, so the build's own copy stays as the
# linker made it; the package is signed last, as signing must come after every change to it.
cmake_minimum_required(VERSION 3.25)

foreach(required PROGRAM ICON WXS OUTPUT WORK_DIR)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "make-msi: ${required} is not set")
    endif()
endforeach()
if(NOT DEFINED VERSION OR VERSION STREQUAL "")
    set(VERSION 1.0.0)
endif()
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "make-msi: VERSION must have three numeric parts, not '${VERSION}'")
endif()

find_program(WIXL wixl)
find_program(MSIINFO msiinfo)
find_program(MSIBUILD msibuild)
if(NOT WIXL OR NOT MSIINFO OR NOT MSIBUILD)
    message(FATAL_ERROR "make-msi: wixl, msiinfo and msibuild are needed (Debian: wixl, msitools)")
endif()

set(signing OFF)
if(NOT "${SIGN_CERT}" STREQUAL "" OR NOT "${SIGN_PASSWORD_FILE}" STREQUAL "")
    if("${SIGN_CERT}" STREQUAL "" OR "${SIGN_PASSWORD_FILE}" STREQUAL "")
        message(FATAL_ERROR "make-msi: signing needs both a certificate file (SIGN_CERT) and its "
                            "password file (SIGN_PASSWORD_FILE)")
    endif()
    foreach(file IN ITEMS "${SIGN_CERT}" "${SIGN_PASSWORD_FILE}")
        if(NOT EXISTS "${file}")
            message(FATAL_ERROR "make-msi: ${file} does not exist")
        endif()
    endforeach()
    find_program(OSSLSIGNCODE osslsigncode)
    if(NOT OSSLSIGNCODE)
        message(FATAL_ERROR "make-msi: signing needs osslsigncode (Debian: osslsigncode)")
    endif()
    set(signing ON)
endif()

set(loader no)
if(NOT "${WEBVIEW2_LOADER}" STREQUAL "")
    if("${WEBVIEW2_LOADER_LICENSE}" STREQUAL "")
        message(FATAL_ERROR "make-msi: WebView2Loader.dll is shipped only with its licence notice "
                            "(WEBVIEW2_LOADER_LICENSE)")
    endif()
    set(loader yes)
endif()

set(check no)
if(NOT "${CHECK}" STREQUAL "")
    set(check yes)
endif()

# sign(<in> <out> <description>) signs with SHA-256 and, when a server is set, an RFC 3161 stamp.
function(sign in out)
    set(stamp)
    if(NOT "${SIGN_TIMESTAMP_URL}" STREQUAL "")
        set(stamp -ts "${SIGN_TIMESTAMP_URL}")
    endif()
    file(REMOVE "${out}")
    execute_process(
        COMMAND "${OSSLSIGNCODE}" sign -pkcs12 "${SIGN_CERT}" -readpass "${SIGN_PASSWORD_FILE}"
                -h sha256 -n Corvane -i https://www.brevant.example ${stamp} -in "${in}" -out "${out}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "make-msi: signing ${in} failed:\n${output}")
    endif()
endfunction()

set(stage "${WORK_DIR}/stage")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${stage}")
if(signing)
    sign("${PROGRAM}" "${stage}/brevant-portal-tray.exe")
else()
    file(COPY_FILE "${PROGRAM}" "${stage}/brevant-portal-tray.exe")
endif()
if(check)
    if(signing)
        sign("${CHECK}" "${stage}/brevant-portal-check.exe")
    else()
        file(COPY_FILE "${CHECK}" "${stage}/brevant-portal-check.exe")
    endif()
endif()
file(COPY_FILE "${ICON}" "${stage}/icon.ico")
if(loader)
    file(COPY_FILE "${WEBVIEW2_LOADER}" "${stage}/WebView2Loader.dll")
    file(COPY_FILE "${WEBVIEW2_LOADER_LICENSE}" "${stage}/WebView2Loader.LICENSE.txt")
else()
    # Installed where the loader would be, so that the technician's check (and anyone looking in
    # the folder) can tell this package's choice from a loader gone missing.
    file(WRITE "${stage}/WebView2Loader.not-included.txt"
         "This package of Corvane ${VERSION} was built without WebView2Loader.dll: the contact "
         "card shows its details in a box instead of its page. Nothing is wrong with this "
         "machine; whoever builds the package gives the loader with "
         "make package WEBVIEW2_LOADER=<path of WebView2Loader.dll>.\r\n")
    message(WARNING "make-msi: ${OUTPUT} is built WITHOUT the web view loader "
                    "(WebView2Loader.dll): the contact card will show its details in a box, "
                    "not its page. Give it with WEBVIEW2_LOADER=<path> (make package) or "
                    "-DWEBVIEW2_LOADER=<path>.")
endif()

# wixl finds the files named in the source relative to its working folder.
set(unsigned "${WORK_DIR}/unsigned.msi")
# The per-user setup at logon (Active Setup) runs the program for a user whose recorded version is
# lower than the package's. Every build gets a higher one, taken from the time it was built (UTC,
# to the millisecond, four parts below 65536): a newer build, and also a rebuild of the same
# version installed after a removal, runs once more for users who recorded an earlier one.
string(TIMESTAMP now "%Y;%m;%d;%H;%M;%S;%f" UTC)
list(GET now 0 year)
list(GET now 1 month)
list(GET now 2 day)
list(GET now 3 hour)
list(GET now 4 minute)
list(GET now 5 second)
list(GET now 6 microseconds)
string(SUBSTRING "${microseconds}" 0 3 milliseconds)
math(EXPR month_day "${month} * 100 + ${day}")
math(EXPR hour_minute "${hour} * 100 + ${minute}")
math(EXPR second_millisecond "${second} * 1000 + ${milliseconds}")
set(setup_version "${year},${month_day},${hour_minute},${second_millisecond}")
execute_process(
    COMMAND "${WIXL}" -a x64 -D Version=${VERSION} -D SetupVersion=${setup_version}
            -D WebView2Loader=${loader} -D Check=${check} -o "${unsigned}" "${WXS}"
    WORKING_DIRECTORY "${stage}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "make-msi: wixl failed:\n${output}")
endif()

# wixl drops UpgradeVersion/@IncludeMaximum: set the bit (0x200) in the Upgrade table, so that a
# package of the same version replaces an installed one instead of installing beside it.
execute_process(COMMAND "${MSIINFO}" export "${unsigned}" Upgrade
                RESULT_VARIABLE status OUTPUT_VARIABLE upgrade_table ERROR_QUIET)
string(REGEX REPLACE "\t256\t(\tOLDER_VERSION_FOUND)" "\t768\t\\1" fixed_table "${upgrade_table}")
if(NOT status EQUAL 0 OR fixed_table STREQUAL upgrade_table)
    message(FATAL_ERROR "make-msi: the Upgrade table is not as expected:\n${upgrade_table}")
endif()
file(WRITE "${WORK_DIR}/Upgrade.idt" "${fixed_table}")
execute_process(COMMAND "${MSIBUILD}" "${unsigned}" -i "${WORK_DIR}/Upgrade.idt"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "make-msi: msibuild failed:\n${output}")
endif()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
if(loader)
    set(card "with the web view loader")
else()
    set(card "WITHOUT the web view loader: the card shows a box")
endif()
if(signing)
    sign("${unsigned}" "${OUTPUT}")
    message(STATUS "Windows package: ${OUTPUT} (signed; ${card})")
else()
    file(COPY_FILE "${unsigned}" "${OUTPUT}")
    message(STATUS "Windows package: ${OUTPUT} (unsigned: no certificate given; ${card})")
endif()
