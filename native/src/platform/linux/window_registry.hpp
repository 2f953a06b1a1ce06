#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/web_window.hpp"
#include "shell/window_book.hpp"

namespace corvane::shell::gtk {

// The program's webview windows, found by label; the program ends with its last window.
class WindowRegistry {
  public:
    // `make_window` makes each window (the card, in a process of its own).
    WindowRegistry(WebWindowMaker make_window, std::function<void()> on_last_closed);
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    Status create(const WindowSettings& settings, WebWindowHooks hooks);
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
        std::unique_ptr<WebWindow> window;
    };
    WebWindow* lookup(const WindowRef& window) const;
    void destroyed(const std::string& label);
    // The window leaves the registry without ending the program (it failed after it was made).
    void forget(const std::string& label);
    // Releases `window` once the code that reported its end has returned (or with the registry,
    // when the loop has stopped by then).
    void release_later(std::unique_ptr<WebWindow> window);

    WebWindowMaker make_window_;
    std::vector<Entry> windows_;
    std::vector<std::unique_ptr<WebWindow>> leaving_;
    guint release_source_ = 0;
    WindowBook book_;
};

}  // namespace corvane::shell::gtk
