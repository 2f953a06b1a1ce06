#pragma once

#include <optional>
#include <string_view>

#include "core/app_handle.hpp"

namespace corvane {

inline constexpr std::string_view CONTACT_WINDOW_LABEL = "about";
inline constexpr int CONTACT_WINDOW_WIDTH = 360;
inline constexpr int CONTACT_WINDOW_HEIGHT = 468;

// The settings the card window is created from.
shell::WindowSettings contact_window_settings();

// The open card window with its webview, or nothing.
std::optional<shell::WindowRef> find_contact_window(const App& app);

// Brings the open card to the front, or creates it; when creation fails, the contact details are
// shown in a message box instead and the card stays absent.
void show_contact_card(const App& app);

}  // namespace corvane
