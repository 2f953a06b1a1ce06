# The card process: everything of the contact card that needs WebKit, in an executable of its own
# (brevant-portal-tray-card) that the program starts when the card opens, so that no failure of
# WebKit can take the program down. Built beside the program, where the program looks for it.
pkg_check_modules(WEBKIT2GTK REQUIRED IMPORTED_TARGET GLOBAL webkit2gtk-4.1)

set(CORVANE_CARD_PROGRAM_FILE "brevant-portal-tray-card")
set(card_dir ${CMAKE_CURRENT_LIST_DIR})
# The socket between the two processes, on both sides.
add_library(corvane_card_link STATIC ${card_dir}/line_channel.cpp)
target_link_libraries(corvane_card_link PUBLIC corvane_core PkgConfig::GTK3)
corvane_warnings(corvane_card_link)

# The card window's code as a library of its own too, so that tests can set up a web view with it.
add_library(corvane_card_window STATIC
    ${card_dir}/card_window.cpp
    ${card_dir}/navigation_guard.cpp
    ${card_dir}/scheme_handler.cpp
    ${card_dir}/script_bridge.cpp
    ${card_dir}/script_dialogs.cpp)
target_include_directories(corvane_card_window PUBLIC ${CMAKE_SOURCE_DIR}/native/src)
target_link_libraries(corvane_card_window PUBLIC PkgConfig::WEBKIT2GTK PkgConfig::GTK3)
corvane_warnings(corvane_card_window)

add_executable(brevant-portal-tray-card ${card_dir}/card_main.cpp)
target_link_libraries(brevant-portal-tray-card PRIVATE corvane_card_window corvane_card_link)
target_link_options(brevant-portal-tray-card PRIVATE -Wl,--as-needed)
corvane_warnings(brevant-portal-tray-card)

# The program's side, in the platform library: the host that starts the card process and answers
# its page's calls. It links no WebKit.
target_sources(corvane_platform PRIVATE ${card_dir}/card_host.cpp)
target_link_libraries(corvane_platform PUBLIC corvane_card_link)
set_source_files_properties(${card_dir}/card_host.cpp PROPERTIES
                            COMPILE_DEFINITIONS CORVANE_CARD_PROGRAM_FILE="${CORVANE_CARD_PROGRAM_FILE}")
# The program starts the card program at run time; building the program builds it too.
add_dependencies(brevant-portal-tray brevant-portal-tray-card)
