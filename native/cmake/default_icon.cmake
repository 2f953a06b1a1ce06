# DEFAULT_WINDOW_ICON: the 16 x 16 image of icons/icon.ico, decoded at build time into a table.
set(DEFAULT_ICON_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.ico)
set(DEFAULT_ICON_TABLE ${CMAKE_CURRENT_BINARY_DIR}/generated/default_icon_data.cpp)
set(CORVANE_DEFAULT_ICON_TABLE ${DEFAULT_ICON_TABLE} CACHE INTERNAL "the generated default icon table")
corvane_host_tool(DEFAULT_ICON_TOOL default_icon)
set(default_icon_tool_depends ${CORVANE_HOST_TOOLS_SOURCE}/default_icon_tool.cpp)
if(NOT CMAKE_CROSSCOMPILING)
    list(APPEND default_icon_tool_depends default_icon)
endif()
add_custom_command(
    OUTPUT ${DEFAULT_ICON_TABLE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
    COMMAND ${DEFAULT_ICON_TOOL} ${DEFAULT_ICON_SOURCE} ${DEFAULT_ICON_TABLE}
    DEPENDS ${DEFAULT_ICON_SOURCE} ${default_icon_tool_depends}
    COMMENT "Decoding the 16 x 16 default icon"
    VERBATIM)
add_custom_target(default_icon_table DEPENDS ${DEFAULT_ICON_TABLE})
add_dependencies(default_icon_table host_tools)
add_dependencies(corvane_core default_icon_table)
target_sources(corvane_core PRIVATE ${DEFAULT_ICON_TABLE})
