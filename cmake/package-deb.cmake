# The Debian package, made from this build's install rules (component `deb`) by
# cmake/make-deb.cmake: the program in /usr/bin, its privately loaded modules in
# /usr/lib/brevant-portal-tray/, the desktop entry, the icons in the hicolor theme, the manual
# page and the package's documents. Whatever Linux program this build has is what gets packaged.
set(CORVANE_DEB_FILE
    ${CORVANE_PACKAGE_DIR}/${CORVANE_PACKAGE_NAME}_${CORVANE_PACKAGE_VERSION}_amd64.deb)
set(CORVANE_DEB_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/make-deb.cmake)
set(CORVANE_DEB_MODULE_DIR lib/brevant-portal-tray)

if(NOT TARGET brevant-portal-tray)
    set(CORVANE_DEB_SKIPPED
        "Debian package skipped: this build has no Linux program (target brevant-portal-tray)")
    add_custom_target(package-deb COMMAND ${CMAKE_COMMAND} -E echo "${CORVANE_DEB_SKIPPED}" VERBATIM)
    return()
endif()

set(linux_files ${CMAKE_SOURCE_DIR}/native/linux)
set(icons ${CMAKE_SOURCE_DIR}/native/icons)
install(TARGETS brevant-portal-tray RUNTIME DESTINATION bin COMPONENT deb)
# What the program starts or loads itself: the contact card's program, and every module library of
# the program's folder.
get_property(native_targets DIRECTORY ${CMAKE_SOURCE_DIR}/native PROPERTY BUILDSYSTEM_TARGETS)
set(CORVANE_DEB_MODULES)
if(TARGET brevant-portal-tray-card)
    list(APPEND CORVANE_DEB_MODULES brevant-portal-tray-card)
    install(TARGETS brevant-portal-tray-card RUNTIME DESTINATION ${CORVANE_DEB_MODULE_DIR}
            COMPONENT deb)
    # Its AppArmor profile, which the postinst puts in place only where AppArmor understands it.
    install(FILES ${CMAKE_SOURCE_DIR}/native/linux/apparmor/brevant-portal-tray-card
            DESTINATION share/brevant-portal-tray/apparmor COMPONENT deb)
endif()
foreach(target IN LISTS native_targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "MODULE_LIBRARY")
        list(APPEND CORVANE_DEB_MODULES ${target})
        install(TARGETS ${target} LIBRARY DESTINATION ${CORVANE_DEB_MODULE_DIR} COMPONENT deb)
    endif()
endforeach()
install(FILES ${linux_files}/brevant-portal-tray.desktop DESTINATION share/applications
        COMPONENT deb)
install(FILES ${icons}/32x32.png DESTINATION share/icons/hicolor/32x32/apps
        RENAME brevant-portal-tray.png COMPONENT deb)
install(FILES ${icons}/128x128.png DESTINATION share/icons/hicolor/128x128/apps
        RENAME brevant-portal-tray.png COMPONENT deb)
install(FILES ${icons}/128x128@2x.png DESTINATION share/icons/hicolor/256x256/apps
        RENAME brevant-portal-tray.png COMPONENT deb)
install(FILES ${linux_files}/copyright DESTINATION share/doc/${CORVANE_PACKAGE_NAME} COMPONENT deb)

set(deb_dependencies brevant-portal-tray ${CORVANE_DEB_MODULES})
add_custom_command(
    OUTPUT ${CORVANE_DEB_FILE}
    COMMAND ${CMAKE_COMMAND}
            -D BUILD_DIR=${CMAKE_BINARY_DIR}
            -D WORK_DIR=${CMAKE_BINARY_DIR}/deb
            -D OUTPUT=${CORVANE_DEB_FILE}
            -D PACKAGE=${CORVANE_PACKAGE_NAME}
            -D VERSION=${CORVANE_PACKAGE_VERSION}
            -D SOURCE_DIR=${linux_files}
            -P ${CORVANE_DEB_SCRIPT}
    DEPENDS ${deb_dependencies} ${CORVANE_DEB_SCRIPT} ${linux_files}/brevant-portal-tray.desktop
            ${linux_files}/copyright ${linux_files}/changelog ${linux_files}/brevant-portal-tray.1
            ${icons}/32x32.png ${icons}/128x128.png ${icons}/128x128@2x.png
            ${linux_files}/apparmor/brevant-portal-tray-card ${linux_files}/maintainer/postinst
            ${linux_files}/maintainer/postrm
    COMMENT "Debian package"
    VERBATIM)
add_custom_target(package-deb DEPENDS ${CORVANE_DEB_FILE})
