# lookup_asset per file: time per call (one full decompression into a new buffer each time).
add_executable(asset_lookup_bench ${CMAKE_CURRENT_LIST_DIR}/asset_lookup_bench.cpp)
target_link_libraries(asset_lookup_bench PRIVATE corvane_core)
corvane_warnings(asset_lookup_bench)
