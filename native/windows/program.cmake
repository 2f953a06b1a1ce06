# The Windows program: GUI subsystem, linked statically, with its resources (icon group, manifest,
# version information). Kept small: unused sections are dropped and symbols stripped.

# The Win32 shell and the program around it, shared by the program and by test variants of it that
# put a stand-in where the web view goes.
corvane_glob_sources(WIN32_SHELL_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/win32)
add_library(corvane_win32_program STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/src/program_win32.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/program_actions_win32.cpp
    ${WIN32_SHELL_SOURCES})
target_include_directories(corvane_win32_program PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
# ole32 and shlwapi are loaded at run time, only when the card opens (com_runtime_win32.cpp).
target_link_libraries(corvane_win32_program PUBLIC corvane_core user32 gdi32 shell32 advapi32 uuid)
corvane_warnings(corvane_win32_program)
target_compile_options(corvane_win32_program PRIVATE -ffunction-sections -fdata-sections)
target_compile_options(corvane_core PRIVATE -ffunction-sections -fdata-sections)

# The resource script is compiled apart: our C++ warning flags mean nothing to windres.
add_library(brevant-portal-tray-resources OBJECT ${CMAKE_CURRENT_LIST_DIR}/program.rc)
target_include_directories(brevant-portal-tray-resources PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                                                                 ${CMAKE_CURRENT_SOURCE_DIR}/icons)
target_compile_options(brevant-portal-tray-resources PRIVATE -c 65001)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/program.rc PROPERTIES
    OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/program.manifest;${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.ico")

# corvane_windows_program(<name> <entry source> [more sources]) builds one program from the shared
# parts, with the program's resources.
function(corvane_windows_program name)
    add_executable(${name} WIN32 ${ARGN} $<TARGET_OBJECTS:brevant-portal-tray-resources>)
    target_link_libraries(${name} PRIVATE corvane_win32_program)
    corvane_warnings(${name})
    target_link_options(${name} PRIVATE -Wl,--gc-sections -s)
    # The application context is made on the main thread, with the 8 MiB of stack start-up
    # promises it (see program_win32.cpp). Reserved address space only: nothing is committed.
    target_link_options(${name} PRIVATE -Wl,--stack,8388608)
endfunction()

corvane_windows_program(brevant-portal-tray ${CMAKE_CURRENT_SOURCE_DIR}/src/main_win32.cpp)
