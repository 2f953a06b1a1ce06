# The Windows program: GUI subsystem, linked statically, with its resources (icon group, manifest,
# version information). Kept small: unused sections are dropped and symbols stripped.
corvane_glob_sources(WIN32_SHELL_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/win32)
add_executable(brevant-portal-tray WIN32
    ${CMAKE_CURRENT_SOURCE_DIR}/src/main_win32.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/program_actions_win32.cpp
    ${WIN32_SHELL_SOURCES})
target_link_libraries(brevant-portal-tray PRIVATE corvane_core user32 gdi32 shell32 advapi32)
corvane_warnings(brevant-portal-tray)

# The resource script is compiled apart: our C++ warning flags mean nothing to windres.
add_library(brevant-portal-tray-resources OBJECT ${CMAKE_CURRENT_LIST_DIR}/program.rc)
target_include_directories(brevant-portal-tray-resources PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                                                                 ${CMAKE_CURRENT_SOURCE_DIR}/icons)
target_compile_options(brevant-portal-tray-resources PRIVATE -c 65001)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/program.rc PROPERTIES
    OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/program.manifest;${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.ico")
target_sources(brevant-portal-tray PRIVATE $<TARGET_OBJECTS:brevant-portal-tray-resources>)

target_compile_options(brevant-portal-tray PRIVATE -ffunction-sections -fdata-sections)
target_compile_options(corvane_core PRIVATE -ffunction-sections -fdata-sections)
target_link_options(brevant-portal-tray PRIVATE -Wl,--gc-sections -s)
# The application context is made on the main thread, with the 8 MiB of stack start-up promises it
# (see main_win32.cpp). Reserved address space only: nothing is committed up front.
target_link_options(brevant-portal-tray PRIVATE -Wl,--stack,8388608)
