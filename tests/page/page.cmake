# The contact card page in headless Chromium (Playwright), served from the program's own asset
# table by a small test server. Each *.test.mjs file is one test; they share Chromium, so they run
# one at a time. The card's screenshot lands in <build>/artifacts/contact-card.png.
add_executable(asset_server ${CMAKE_CURRENT_LIST_DIR}/asset_server.cpp)
target_link_libraries(asset_server PRIVATE corvane_core Threads::Threads)
corvane_warnings(asset_server)

find_program(CORVANE_NODE node REQUIRED)
file(GLOB page_test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.mjs)
foreach(test_file IN LISTS page_test_files)
    get_filename_component(test_name ${test_file} NAME_WE)
    corvane_add_test(page_${test_name}
        COMMAND ${CORVANE_NODE} --test --test-reporter=spec ${test_file}
        TIMEOUT 180
        LABELS page
        ENVIRONMENT CORVANE_ASSET_SERVER=$<TARGET_FILE:asset_server>)
    set_tests_properties(page_${test_name} PROPERTIES RESOURCE_LOCK chromium)
endforeach()
