# Natively the Brotli decoder's unit test compares with the system's Brotli library directly.
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/brotli_reference.cpp)
target_link_libraries(unit_tests PRIVATE PkgConfig::BROTLIENC PkgConfig::BROTLIDEC)
