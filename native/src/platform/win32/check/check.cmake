# brevant-portal-check.exe: the technician's check, a console program installed beside the tray
# program. Linked statically like the program; it shares the program's own code for names, paths
# and rules. Its version information is compiled apart, as the program's resources are.
file(GLOB CORVANE_CHECK_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(brevant-portal-check-resources OBJECT ${CORVANE_RESOURCE_DIR}/check.rc)
target_compile_options(brevant-portal-check-resources PRIVATE -c 65001)
add_executable(brevant-portal-check ${CORVANE_CHECK_SOURCES}
                                    $<TARGET_OBJECTS:brevant-portal-check-resources>)
target_link_libraries(brevant-portal-check PRIVATE corvane_platform version wintrust)
corvane_warnings(brevant-portal-check)
target_compile_options(brevant-portal-check PRIVATE -ffunction-sections -fdata-sections)
target_link_options(brevant-portal-check PRIVATE -Wl,--gc-sections -s)
