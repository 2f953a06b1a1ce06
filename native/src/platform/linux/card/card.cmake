# The card module: everything of the contact card that needs WebKit, in a shared library of its own
# that the program loads when the card first opens (see card_module_abi.h). Built beside the
# program, where the program looks for it.
pkg_check_modules(WEBKIT2GTK REQUIRED IMPORTED_TARGET GLOBAL webkit2gtk-4.1)

set(CORVANE_CARD_MODULE_FILE "brevant-portal-tray-card.so")
set(card_module_dir ${CMAKE_CURRENT_LIST_DIR})
# The module's code as a library of its own too, so that tests can set up a web view with it.
add_library(corvane_card_module_code STATIC
    ${card_module_dir}/card_window.cpp
    ${card_module_dir}/navigation_guard.cpp
    ${card_module_dir}/scheme_handler.cpp
    ${card_module_dir}/script_bridge.cpp
    ${card_module_dir}/script_dialogs.cpp)
set_target_properties(corvane_card_module_code PROPERTIES POSITION_INDEPENDENT_CODE ON
                      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(corvane_card_module_code PUBLIC ${CMAKE_SOURCE_DIR}/native/src)
target_link_libraries(corvane_card_module_code PUBLIC PkgConfig::WEBKIT2GTK PkgConfig::GTK3)
corvane_warnings(corvane_card_module_code)

add_library(corvane_card_module MODULE ${card_module_dir}/module_entry.cpp)
set_target_properties(corvane_card_module PROPERTIES PREFIX "" OUTPUT_NAME "brevant-portal-tray-card"
                      SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(corvane_card_module PRIVATE corvane_card_module_code)
target_link_options(corvane_card_module PRIVATE -Wl,--no-undefined -Wl,--as-needed)
corvane_warnings(corvane_card_module)

# The program's side, in the platform library: the loader and the host that binds the module to
# the card logic. It links no WebKit.
target_sources(corvane_platform PRIVATE ${card_module_dir}/card_host.cpp
                                        ${card_module_dir}/card_module_loader.cpp)
set_source_files_properties(${card_module_dir}/card_module_loader.cpp PROPERTIES
                            COMPILE_DEFINITIONS CORVANE_CARD_MODULE_FILE="${CORVANE_CARD_MODULE_FILE}")
# The program loads the module at run time; building the program builds it too.
add_dependencies(brevant-portal-tray corvane_card_module)
