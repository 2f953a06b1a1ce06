# The Windows platform layer and the program: GUI subsystem, linked statically, with its resources
# (icon group, manifest, version information). Kept small: unused sections are dropped and symbols
# stripped.

# Everything here but the entry point, shared by the program, its tests and test variants of the
# program that put a stand-in where the web view goes.
file(GLOB WIN32_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM WIN32_PLATFORM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
add_library(corvane_platform STATIC ${WIN32_PLATFORM_SOURCES})
# ole32 and shlwapi are loaded at run time, only when the card opens (com_runtime.cpp).
target_link_libraries(corvane_platform PUBLIC corvane_core user32 gdi32 shell32 advapi32 uuid)
corvane_warnings(corvane_platform)
target_compile_options(corvane_platform PRIVATE -ffunction-sections -fdata-sections)
target_compile_options(corvane_core PRIVATE -ffunction-sections -fdata-sections)

# The resource script is compiled apart: our C++ warning flags mean nothing to windres.
set(CORVANE_RESOURCE_DIR ${CMAKE_SOURCE_DIR}/native/windows)
add_library(brevant-portal-tray-resources OBJECT ${CORVANE_RESOURCE_DIR}/program.rc)
target_include_directories(brevant-portal-tray-resources PRIVATE ${CORVANE_RESOURCE_DIR}
                                                                 ${CMAKE_SOURCE_DIR}/native/icons)
target_compile_options(brevant-portal-tray-resources PRIVATE -c 65001)
set_source_files_properties(${CORVANE_RESOURCE_DIR}/program.rc PROPERTIES
    OBJECT_DEPENDS "${CORVANE_RESOURCE_DIR}/program.manifest;${CMAKE_SOURCE_DIR}/native/icons/icon.ico")

# corvane_windows_program(<name> <entry source> [more sources]) builds one program from the shared
# parts, with the program's resources.
function(corvane_windows_program name)
    add_executable(${name} WIN32 ${ARGN} $<TARGET_OBJECTS:brevant-portal-tray-resources>)
    target_link_libraries(${name} PRIVATE corvane_platform)
    corvane_warnings(${name})
    target_link_options(${name} PRIVATE -Wl,--gc-sections -s)
    # The application context is made on the main thread, with the 8 MiB of stack start-up
    # promises it (see program.cpp). Reserved address space only: nothing is committed.
    target_link_options(${name} PRIVATE -Wl,--stack,8388608)
endfunction()

corvane_windows_program(brevant-portal-tray ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/check/check.cmake)
