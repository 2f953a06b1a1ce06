# Launcher figures: launch time to the created browser process and the Preferences merge cost.
add_executable(launcher_bench ${CMAKE_CURRENT_LIST_DIR}/launcher_bench.cpp)
target_link_libraries(launcher_bench PRIVATE corvane_platform)
corvane_warnings(launcher_bench)
if(WIN32)
    add_dependencies(launcher_bench launcher_fake_browser)
endif()
