#pragma once

#include <functional>
#include <string_view>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace corvane {

// The program's own operations that reach beyond the shell. Start-up binds them to the launcher
// and the clipboard of the platform; tests bind recorders.
struct AppActions {
    std::function<void(std::string_view url)> launch_portal_page;
    std::function<void(std::string_view url)> open_in_default_browser;
    std::function<Status(std::string_view text)> set_clipboard_text;
};

// The application handle every handler receives.
struct App {
    shell::Shell& shell;
    const AppActions& actions;
};

}  // namespace corvane
