# The system's Brotli library is not at hand under Wine, so the Brotli decoder's unit test checks
# streams that the library made at build time, compiled into the test program.
corvane_host_tool(BROTLI_CORPUS_TOOL brotli_corpus)
set(BROTLI_CORPUS_SOURCE ${CMAKE_BINARY_DIR}/generated/brotli_corpus.cpp)
set(brotli_corpus_inputs brotli_corpus_tool.cpp brotli_samples.hpp brotli_stream_writer.hpp
                         brotli_library.hpp)
list(TRANSFORM brotli_corpus_inputs PREPEND ${CORVANE_TEST_TOOLS_SOURCE}/)
list(APPEND brotli_corpus_inputs ${CORVANE_HOST_TOOLS_SOURCE}/generated_file.hpp)
add_custom_command(
    OUTPUT ${BROTLI_CORPUS_SOURCE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND ${BROTLI_CORPUS_TOOL} ${BROTLI_CORPUS_SOURCE}
    DEPENDS host_tools ${brotli_corpus_inputs}
    COMMENT "Generating the Brotli test corpus"
    VERBATIM)
# The corpus is one long string literal, longer than the minimum that compilers must accept.
set_source_files_properties(${BROTLI_CORPUS_SOURCE} PROPERTIES COMPILE_OPTIONS -Wno-overlength-strings)
target_sources(unit_tests PRIVATE ${BROTLI_CORPUS_SOURCE} ${CMAKE_CURRENT_LIST_DIR}/brotli_reference.cpp)
