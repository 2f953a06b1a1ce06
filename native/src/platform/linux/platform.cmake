# The Linux platform layer and the program: GTK 3, GIO and D-Bus (the tray as a StatusNotifierItem
# with a libdbusmenu menu). The contact card's web view lives in a process of its own, started when
# the card opens, so that the tray program never carries WebKit.
if(NOT TARGET PkgConfig::GTK3)
    pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0)
endif()
pkg_check_modules(DBUSMENU REQUIRED IMPORTED_TARGET GLOBAL dbusmenu-glib-0.4)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET GLOBAL x11)

# Everything here but the entry point, shared by the program and its tests.
file(GLOB LINUX_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM LINUX_PLATFORM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
add_library(corvane_platform STATIC ${LINUX_PLATFORM_SOURCES})
target_link_libraries(corvane_platform PUBLIC corvane_core PkgConfig::GTK3 PkgConfig::DBUSMENU
                                              PkgConfig::X11)
corvane_warnings(corvane_platform)

add_executable(brevant-portal-tray ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(brevant-portal-tray PRIVATE corvane_platform)
corvane_warnings(brevant-portal-tray)
# Unused libraries are not loaded at start (WebKit, if a dependency ever pulled it in).
target_link_options(brevant-portal-tray PRIVATE -Wl,--as-needed)

# The icon file, compiled in: the tray item offers its larger images beside the 16 x 16 one.
set(LINUX_ICON_FILE ${CMAKE_SOURCE_DIR}/native/icons/icon.ico)
set(LINUX_ICON_TABLE ${CMAKE_CURRENT_BINARY_DIR}/generated/icon_file_data.cpp)
add_custom_command(
    OUTPUT ${LINUX_ICON_TABLE}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${LINUX_ICON_FILE} -DOUTPUT=${LINUX_ICON_TABLE}
            -DSYMBOL=CORVANE_ICON_FILE -P ${CMAKE_SOURCE_DIR}/cmake/embed_binary.cmake
    DEPENDS ${LINUX_ICON_FILE} ${CMAKE_SOURCE_DIR}/cmake/embed_binary.cmake
    VERBATIM)
target_sources(corvane_platform PRIVATE ${LINUX_ICON_TABLE})

# The contact card lives in a process of its own, started when the card opens.
include(${CMAKE_CURRENT_LIST_DIR}/card/card.cmake)
