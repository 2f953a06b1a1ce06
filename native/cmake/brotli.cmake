# Our own Brotli decoder (used by the Windows build) needs the format's static dictionary. It is
# taken from the system's Brotli library at build time and never kept in the repository.
corvane_host_tool(BROTLI_DICTIONARY_TOOL brotli_dictionary)
set(CORVANE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(BROTLI_DICTIONARY_SOURCE ${CORVANE_GENERATED_DIR}/brotli_dictionary_data.cpp)
set(brotli_dictionary_depends host_tools ${CORVANE_HOST_TOOLS_SOURCE}/brotli_dictionary_tool.cpp
    ${CORVANE_HOST_TOOLS_SOURCE}/crc32.hpp ${CORVANE_HOST_TOOLS_SOURCE}/generated_file.hpp)
if(NOT CMAKE_CROSSCOMPILING)
    list(APPEND brotli_dictionary_depends brotli_dictionary)
endif()
add_custom_command(
    OUTPUT ${BROTLI_DICTIONARY_SOURCE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_GENERATED_DIR}
    COMMAND ${BROTLI_DICTIONARY_TOOL} ${BROTLI_DICTIONARY_SOURCE}
    DEPENDS ${brotli_dictionary_depends}
    COMMENT "Generating the Brotli static dictionary"
    VERBATIM)
target_sources(corvane_core PRIVATE ${BROTLI_DICTIONARY_SOURCE})
