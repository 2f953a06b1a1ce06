#pragma once

#include "platform/win32/win32_api.hpp"

#include <functional>
#include <memory>
#include <string>

#include "platform/win32/card_webview.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::win32 {

// A fixed webview window built from WindowSettings: the contact card. It owns its web view and
// closes it before the window is destroyed.
class CardWindow {
  public:
    struct Hooks {
        CardWebViewFactory make_webview;
        CardWebViewEvents events;                // on_close_requested is filled in by the window
        std::function<void(HWND)> on_destroyed;  // the window is gone (the shell may end the loop)
        // The web view was lost after creation: the window has closed itself quietly (on_destroyed
        // does not run) and this reports why.
        std::function<void(HWND, const std::string& error)> on_failed;
        std::string start_url;
    };

    static Result<std::unique_ptr<CardWindow>> create(const WindowSettings& settings, Hooks hooks);
    ~CardWindow();
    CardWindow(const CardWindow&) = delete;
    CardWindow& operator=(const CardWindow&) = delete;

    HWND handle() const { return window_; }
    const std::string& label() const { return label_; }
    Status show();
    Status unminimize();
    Status focus();
    // Asks the window to close, as its close box would.
    Status close();

  private:
    CardWindow() = default;
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept;
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);

    HWND window_ = nullptr;
    std::string label_;
    std::unique_ptr<CardWebView> webview_;
    std::function<void(HWND)> on_destroyed_;
    std::function<void(HWND, const std::string&)> on_failed_;
    bool minimized_ = false;
};

// Style bits and outer size for a client area of `width` x `height` logical pixels at `dpi`.
struct CardGeometry {
    DWORD style;
    DWORD ex_style;
    int outer_width;
    int outer_height;
};
CardGeometry card_geometry(const WindowSettings& settings, UINT dpi);

}  // namespace corvane::shell::win32
