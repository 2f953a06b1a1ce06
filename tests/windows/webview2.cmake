# WebView2 declarations checked against the interface facts table (vtable slots and IIDs).
set(WEBVIEW2_SLOTS_CSV ${CMAKE_CURRENT_LIST_DIR}/data/webview2-slots.csv)
set(WEBVIEW2_SLOTS_CPP ${CMAKE_BINARY_DIR}/generated/webview2_slots_table.cpp)
add_custom_command(
    OUTPUT ${WEBVIEW2_SLOTS_CPP}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${WEBVIEW2_SLOTS_CSV} -DOUTPUT=${WEBVIEW2_SLOTS_CPP}
            -DSYMBOL=WEBVIEW2_SLOTS_CSV -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${WEBVIEW2_SLOTS_CSV} ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake)
set(WEBVIEW2_SLOTS_ADDED_CSV ${CMAKE_CURRENT_LIST_DIR}/data/webview2-slots-added.csv)
set(WEBVIEW2_SLOTS_ADDED_CPP ${CMAKE_BINARY_DIR}/generated/webview2_slots_added_table.cpp)
add_custom_command(
    OUTPUT ${WEBVIEW2_SLOTS_ADDED_CPP}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${WEBVIEW2_SLOTS_ADDED_CSV} -DOUTPUT=${WEBVIEW2_SLOTS_ADDED_CPP}
            -DSYMBOL=WEBVIEW2_SLOTS_ADDED_CSV -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${WEBVIEW2_SLOTS_ADDED_CSV} ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake)
add_executable(webview2_slots_test ${CMAKE_CURRENT_LIST_DIR}/webview2_slots_test.cpp ${WEBVIEW2_SLOTS_CPP}
    ${WEBVIEW2_SLOTS_ADDED_CPP})
target_include_directories(webview2_slots_test PRIVATE ${CMAKE_SOURCE_DIR}/native/src)
target_link_libraries(webview2_slots_test PRIVATE GTest::gtest_main ole32 uuid)
corvane_warnings(webview2_slots_test)
corvane_add_test(webview2_slots_test COMMAND webview2_slots_test LABELS windows)
