# A day's use of the real program without leaks. The full soak (label soak, `make soak`) takes
# minutes; the smoke run of a tenth of it is part of every test run.
add_executable(soak_tests ${CMAKE_CURRENT_LIST_DIR}/soak_test.cpp ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp)
target_link_libraries(soak_tests PRIVATE corvane_platform psapi GTest::gtest_main)
corvane_warnings(soak_tests)
add_dependencies(soak_tests brevant-portal-tray)
corvane_add_test(soak_smoke COMMAND soak_tests TIMEOUT 300 LABELS windows
    ENVIRONMENT CORVANE_SOAK_PERCENT=10)
corvane_add_test(soak COMMAND soak_tests TIMEOUT 1800 LABELS soak)

add_library(usage_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/usage_probe.cpp)
set_target_properties(usage_probe PROPERTIES PREFIX "")
target_compile_definitions(usage_probe PRIVATE PSAPI_VERSION=2)
target_link_libraries(usage_probe PRIVATE user32)
target_link_options(usage_probe PRIVATE -static -static-libgcc -static-libstdc++)
corvane_warnings(usage_probe)
add_dependencies(soak_tests usage_probe)
