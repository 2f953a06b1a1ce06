# Library loading of the real program under Wine, with libraries planted where a careless search
# would find them.
add_library(planted_library SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/planted_library.cpp)
set_target_properties(planted_library PROPERTIES PREFIX "")
target_link_options(planted_library PRIVATE -static -static-libgcc)
corvane_warnings(planted_library)

add_executable(naive_loader ${CMAKE_CURRENT_LIST_DIR}/fixtures/naive_loader.cpp)
target_link_libraries(naive_loader PRIVATE shell32)
corvane_warnings(naive_loader)

add_executable(library_probe ${CMAKE_CURRENT_LIST_DIR}/fixtures/library_probe.cpp)
target_link_libraries(library_probe PRIVATE corvane_platform)
target_link_options(library_probe PRIVATE -municode)
corvane_warnings(library_probe)

add_executable(library_loading_tests
    ${CMAKE_CURRENT_LIST_DIR}/library_loading_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp)
target_link_libraries(library_loading_tests PRIVATE corvane_platform psapi GTest::gtest_main)
corvane_warnings(library_loading_tests)
add_dependencies(library_loading_tests brevant-portal-tray url_recorder planted_library naive_loader
                                            library_probe)
# Every library the test plants, preferred to Wine's own wherever a search finds one.
corvane_add_test(library_loading_tests COMMAND library_loading_tests TIMEOUT 300 LABELS windows
    ENVIRONMENT "WINEDLLOVERRIDES=ole32,oleaut32,combase,rpcrt4,uxtheme,comctl32,propsys,shcore,shlwapi,version,imm32,user32,shell32=n,b")
