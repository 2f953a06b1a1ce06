# Build-time generators run on the build machine. A native build builds them as ordinary targets;
# a cross build builds them as a separate native project.
set(CORVANE_HOST_TOOLS_SOURCE ${CMAKE_SOURCE_DIR}/native/tools)
set(CORVANE_TEST_TOOLS_SOURCE ${CMAKE_SOURCE_DIR}/tests/support)
if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(CORVANE_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host_tools)
    ExternalProject_Add(host_tools
        SOURCE_DIR ${CORVANE_HOST_TOOLS_SOURCE}
        BINARY_DIR ${CORVANE_HOST_TOOLS_DIR}
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        USES_TERMINAL_BUILD ON)
else()
    add_subdirectory(${CORVANE_HOST_TOOLS_SOURCE} ${CMAKE_BINARY_DIR}/host_tools)
    add_custom_target(host_tools)
endif()

# Sets out_var to the command that runs host tool `name`.
function(corvane_host_tool out_var name)
    if(CMAKE_CROSSCOMPILING)
        set(${out_var} ${CORVANE_HOST_TOOLS_DIR}/${name} PARENT_SCOPE)
    else()
        set(${out_var} $<TARGET_FILE:${name}> PARENT_SCOPE)
    endif()
endfunction()
