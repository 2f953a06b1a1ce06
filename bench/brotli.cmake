# Our Brotli decoder's time as a ratio to the system library's on the same streams. Natively
# only: the library is not at hand in the Windows build. Figures, no assertions.
if(NOT WIN32)
    add_executable(brotli_decode_bench ${CMAKE_CURRENT_LIST_DIR}/brotli_decode_bench.cpp)
    target_link_libraries(brotli_decode_bench PRIVATE corvane_core PkgConfig::BROTLIENC
                                                      PkgConfig::BROTLIDEC)
    corvane_warnings(brotli_decode_bench)
endif()
