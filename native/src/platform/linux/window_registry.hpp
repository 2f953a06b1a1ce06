#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/card_module.hpp"
#include "shell/window_book.hpp"

namespace corvane::shell::gtk {

// The program's webview windows, found by label; the program ends with its last window.
class WindowRegistry {
  public:
    // `make_window` makes a window (the card module's entry, or a stand-in in tests).
    using WindowMaker =
        std::function<Result<std::unique_ptr<CardWindow>>(const WindowSettings&, CardWindowHooks)>;
    WindowRegistry(WindowMaker make_window, std::function<void()> on_last_closed);
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    Status create(const WindowSettings& settings, CardWindowHooks hooks);
    std::optional<WindowRef> find(std::string_view label) const;
    Status show(const WindowRef& window);
    Status unminimize(const WindowRef& window);
    Status focus(const WindowRef& window);
    Status close(const WindowRef& window);
    // Destroys every window without ending the program (its clean-up on the way out).
    void destroy_all();

  private:
    struct Entry {
        std::string label;
        std::unique_ptr<CardWindow> window;
    };
    CardWindow* lookup(const WindowRef& window) const;
    void destroyed(const std::string& label);

    WindowMaker make_window_;
    std::vector<Entry> windows_;
    WindowBook book_;
};

}  // namespace corvane::shell::gtk
