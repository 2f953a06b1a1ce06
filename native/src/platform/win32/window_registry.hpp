#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win32_api.hpp"

#include "platform/win32/card_window.hpp"
#include "shell/shell.hpp"
#include "shell/window_book.hpp"

namespace corvane::shell::win32 {

// The program's webview windows, found by label. When the last one is destroyed, `on_last_closed`
// runs: the program ends with its last window (the rule lives in WindowBook).
class WindowRegistry {
  public:
    explicit WindowRegistry(std::function<void()> on_last_closed);
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // Creates a webview window and keeps it until it is destroyed. A window whose web view is lost
    // later leaves the registry without ending the program; `hooks.on_failed` then reports it.
    Status create(const WindowSettings& settings, CardWindow::Hooks hooks);
    std::optional<WindowRef> find(std::string_view label) const;
    Status show(const WindowRef& window);
    Status unminimize(const WindowRef& window);
    Status focus(const WindowRef& window);
    Status close(const WindowRef& window);

    // A window made elsewhere joins the registry, and reports its destruction.
    void add(std::string label, HWND window);
    void destroyed(HWND window);
    // A window went away on its own after a failure: forgotten, and the program goes on.
    void forget(HWND window);
    // Destroys every window without ending the program (its clean-up on the way out).
    void destroy_all();

  private:
    struct Entry {
        std::string label;
        HWND window;
        std::unique_ptr<CardWindow> owner;  // null for windows made elsewhere
    };
    const Entry* lookup(const WindowRef& window) const;

    std::vector<Entry> windows_;
    // Windows whose destruction is still being reported from their own window procedure.
    std::vector<std::unique_ptr<CardWindow>> retired_;
    WindowBook book_;
};

}  // namespace corvane::shell::win32
