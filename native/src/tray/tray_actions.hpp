#pragma once

#include <string_view>

#include "core/app_handle.hpp"

namespace corvane {

// A chosen tray menu entry: ids are matched exactly; an unknown id does nothing.
void handle_menu_event(const App& app, std::string_view id);

// A mouse event on the tray icon: only a left-button release opens the ticket list.
void handle_tray_icon_event(const App& app, const shell::TrayIconEvent& event);

}  // namespace corvane
