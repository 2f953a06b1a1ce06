# The hand-over between starts of the real program: against a hung stand-in, an ending holder of
# the mutex, and a Quit at the moment another start arrives.
add_executable(stand_in_instance WIN32 ${CMAKE_CURRENT_LIST_DIR}/fixtures/stand_in_instance.cpp)
target_link_libraries(stand_in_instance PRIVATE shell32)
corvane_warnings(stand_in_instance)

add_executable(handover_tests
    ${CMAKE_CURRENT_LIST_DIR}/handover_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp)
target_link_libraries(handover_tests PRIVATE corvane_platform GTest::gtest_main)
corvane_warnings(handover_tests)
add_dependencies(handover_tests brevant-portal-tray url_recorder stand_in_instance)
corvane_add_test(handover_tests COMMAND handover_tests TIMEOUT 400 LABELS windows)
