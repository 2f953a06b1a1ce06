# The Windows program: GUI subsystem, linked statically, with its resources.
corvane_glob_sources(WIN32_SHELL_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/win32)
add_executable(brevant-portal-tray WIN32
    ${CMAKE_CURRENT_SOURCE_DIR}/src/main_win32.cpp
    ${WIN32_SHELL_SOURCES})
target_link_libraries(brevant-portal-tray PRIVATE corvane_core shlwapi shell32 ole32 uuid)
corvane_warnings(brevant-portal-tray)
