#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// One of the program's webview windows as the shell drives it. The contact card, the only one, is
// shown by a card process of its own (WebKitGTK), so that the program never carries WebKit and no
// failure of it can end the program.
class WebWindow {
  public:
    virtual ~WebWindow() = default;
    virtual Status show() = 0;
    virtual Status unminimize() = 0;
    virtual Status focus() = 0;
    // Asks the window to close, as its close box does; it reports its end through on_destroyed.
    virtual Status close() = 0;
};

// What the shell gives a window it asks for.
struct WebWindowHooks {
    // The page command handler, for the window's card logic.
    CommandHandler commands;
    // Hands an address the window does not load to the user's default handler.
    std::function<void(std::string_view url)> open_url;
    // The program's default window icon, or null.
    const RgbaImage* icon = nullptr;
    // The window is gone (closed by the user or by close()). Called once, on the main thread.
    std::function<void()> on_destroyed;
    // The window lost its web view after it was made and has closed itself; told why instead of
    // on_destroyed. The program does not end.
    std::function<void(const std::string& error)> on_failed;
};

// Makes a window from its settings, or says why it cannot.
using WebWindowMaker =
    std::function<Result<std::unique_ptr<WebWindow>>(const WindowSettings&, WebWindowHooks)>;

}  // namespace corvane::shell::gtk
