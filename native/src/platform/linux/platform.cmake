# The Linux platform layer: GTK's clipboard and the launcher's system services.
if(NOT TARGET PkgConfig::GTK3)
    pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0)
endif()
file(GLOB LINUX_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(corvane_platform STATIC ${LINUX_PLATFORM_SOURCES})
target_link_libraries(corvane_platform PUBLIC corvane_core PkgConfig::GTK3)
corvane_warnings(corvane_platform)

# The contact card lives in a module of its own.
include(${CMAKE_CURRENT_LIST_DIR}/card/card.cmake)
