# The asset table: the page folder's files tracked by git (every file but hidden files and editor
# backups where the source is no git checkout), compressed, with the policy digests, generated into
# the build folder and compiled into corvane_core. It is made again whenever a page file, git's
# index (a file added or removed) or the generator changes; a file added to or removed from the
# folder re-runs the configure step.
set(CORVANE_PAGE_DIR ${CMAKE_SOURCE_DIR}/src)
file(GLOB_RECURSE CORVANE_PAGE_FILES CONFIGURE_DEPENDS ${CORVANE_PAGE_DIR}/*)
set(CORVANE_ASSET_TABLE_CPP ${CMAKE_BINARY_DIR}/generated/assets/asset_table_data.cpp)

corvane_host_tool(asset_table_command asset_table)
set(asset_table_deps host_tools
    ${CORVANE_HOST_TOOLS_SOURCE}/asset_table_tool.cpp
    ${CORVANE_HOST_TOOLS_SOURCE}/inline_content.hpp
    ${CORVANE_HOST_TOOLS_SOURCE}/generated_file.hpp
    ${CORVANE_HOST_TOOLS_SOURCE}/page_files.hpp)
if(NOT CMAKE_CROSSCOMPILING)
    # A native build knows the tool as a target: depending on it re-runs the step when it changes.
    list(APPEND asset_table_deps asset_table)
endif()
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path index
                    WORKING_DIRECTORY ${CORVANE_PAGE_DIR}
                    OUTPUT_VARIABLE git_index OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_failed ERROR_QUIET)
    if(NOT git_failed AND EXISTS "${git_index}")
        list(APPEND asset_table_deps ${git_index})
    endif()
endif()

add_custom_command(
    OUTPUT ${CORVANE_ASSET_TABLE_CPP}
    COMMAND ${asset_table_command} ${CORVANE_PAGE_DIR} ${CORVANE_ASSET_TABLE_CPP}
    DEPENDS ${CORVANE_PAGE_FILES} ${asset_table_deps}
    COMMENT "Compressing the page files into the asset table"
    VERBATIM)
target_sources(corvane_core PRIVATE ${CORVANE_ASSET_TABLE_CPP})
