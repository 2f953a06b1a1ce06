#include "platform/win32/card_window.hpp"

#include "platform/win32/session_end.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {
namespace {

constexpr wchar_t CARD_CLASS[] = L"CorvaneCardWindow";
constexpr int PROGRAM_ICON = 32512;

// Per-monitor DPI functions exist from Windows 10 1607 on; older systems use the system DPI.
UINT dpi_for_window(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (get_dpi != nullptr && window != nullptr) {
        if (const UINT dpi = get_dpi(window)) return dpi;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

bool adjust_for_dpi(RECT& rect, DWORD style, DWORD ex_style, UINT dpi) {
    using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = reinterpret_cast<AdjustFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (adjust != nullptr) return adjust(&rect, style, FALSE, ex_style, dpi) != FALSE;
    return AdjustWindowRectEx(&rect, style, FALSE, ex_style) != FALSE;
}

// The program's icon (resource 32512) in the two sizes the system shows for a window.
HICON program_icon(bool small) {
    const int width = small ? GetSystemMetrics(SM_CXSMICON) : GetSystemMetrics(SM_CXICON);
    const int height = small ? GetSystemMetrics(SM_CYSMICON) : GetSystemMetrics(SM_CYICON);
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(PROGRAM_ICON),
                                         IMAGE_ICON, width, height, LR_SHARED));
}

ATOM register_card_class(WNDPROC proc) {
    static const ATOM atom = [proc] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        wc.hbrBackground = CreateSolidBrush(RGB(10, 10, 10));
        wc.lpszClassName = CARD_CLASS;
        wc.hIcon = program_icon(false);
        wc.hIconSm = program_icon(true);
        return RegisterClassExW(&wc);
    }();
    return atom;
}

Status last_error_status(const char* what) {
    return Error{std::string(what) + ": " + system_error_text(GetLastError())};
}

}  // namespace

CardGeometry card_geometry(const WindowSettings& settings, UINT dpi) {
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    if (settings.closable) style |= WS_SYSMENU;
    if (settings.resizable) style |= WS_THICKFRAME;
    if (settings.minimizable) style |= WS_MINIMIZEBOX | WS_SYSMENU;
    if (settings.maximizable) style |= WS_MAXIMIZEBOX | WS_SYSMENU;
    DWORD ex_style = settings.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
    if (settings.always_on_top) ex_style |= WS_EX_TOPMOST;
    RECT rect{0, 0, MulDiv(settings.width, static_cast<int>(dpi), 96),
              MulDiv(settings.height, static_cast<int>(dpi), 96)};
    adjust_for_dpi(rect, style, ex_style, dpi);
    return {style, ex_style, rect.right - rect.left, rect.bottom - rect.top};
}

Result<std::unique_ptr<CardWindow>> CardWindow::create(const WindowSettings& settings,
                                                       Hooks hooks) {
    if (register_card_class(&CardWindow::window_proc) == 0) {
        return Error{last_error_status("the window class could not be registered").error()};
    }
    std::unique_ptr<CardWindow> card(new CardWindow());
    card->label_ = settings.label;
    card->on_destroyed_ = std::move(hooks.on_destroyed);
    card->on_failed_ = std::move(hooks.on_failed);

    // Created hidden at the system DPI, then sized for the DPI of the monitor it sits on.
    const CardGeometry first = card_geometry(settings, dpi_for_window(nullptr));
    HWND window =
        CreateWindowExW(first.ex_style, CARD_CLASS, to_utf16(settings.title).c_str(), first.style,
                        CW_USEDEFAULT, CW_USEDEFAULT, first.outer_width, first.outer_height,
                        nullptr, nullptr, GetModuleHandleW(nullptr), card.get());
    if (window == nullptr)
        return Error{last_error_status("the contact window could not be created").error()};

    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(program_icon(false)));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(program_icon(true)));

    const CardGeometry geometry = card_geometry(settings, dpi_for_window(window));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    const int x = area.left + ((area.right - area.left) - geometry.outer_width) / 2;
    const int y = area.top + ((area.bottom - area.top) - geometry.outer_height) / 2;
    // A card that is not centred keeps the place the system gave it at creation.
    SetWindowPos(window, settings.always_on_top ? HWND_TOPMOST : nullptr, x, y,
                 geometry.outer_width, geometry.outer_height,
                 SWP_NOACTIVATE | (settings.always_on_top ? 0 : SWP_NOZORDER) |
                     (settings.centered ? 0 : SWP_NOMOVE));

    CardWebViewEvents events = std::move(hooks.events);
    events.on_close_requested = [window] { PostMessageW(window, WM_CLOSE, 0, 0); };
    // A web view lost after creation takes its window with it, quietly: the card is then absent
    // as if its creation had failed, and the program goes on.
    events.on_failed = [self = card.get()](const std::string& error) {
        HWND gone = self->window_;
        // While the web view is still being made, its failure is that creation's to report.
        if (gone == nullptr || !self->webview_) return;
        if (self->webview_) self->webview_->close();
        self->on_destroyed_ = nullptr;
        auto report = std::move(self->on_failed_);
        DestroyWindow(gone);
        if (report) report(gone, error);
    };
    auto webview = hooks.make_webview
                       ? hooks.make_webview(window, hooks.start_url, std::move(events))
                       : Result<std::unique_ptr<CardWebView>>(Error{"no web view is available"});
    if (!webview) {
        // The window goes away quietly: it was never shown and is not the program's last window.
        card->on_destroyed_ = nullptr;
        DestroyWindow(window);
        return Error{webview.error()};
    }
    card->webview_ = std::move(webview).value();
    RECT client{};
    GetClientRect(window, &client);
    card->webview_->set_bounds(client);
    if (settings.visible) {
        ShowWindow(window, settings.focused ? SW_SHOW : SW_SHOWNOACTIVATE);
        if (settings.focused) {
            SetForegroundWindow(window);
            card->webview_->focus();
        }
    }
    return card;
}

CardWindow::~CardWindow() {
    if (window_ != nullptr) {
        on_destroyed_ = nullptr;
        // The web view goes before its window, or the runtime closes it by itself, out of order.
        if (webview_) webview_->close();
        DestroyWindow(window_);
    }
}

Status CardWindow::show() {
    ShowWindow(window_, SW_SHOW);
    return Ok{};
}

Status CardWindow::unminimize() {
    if (IsIconic(window_) && !ShowWindow(window_, SW_RESTORE) && IsIconic(window_)) {
        return Error{"the contact window could not be restored"};
    }
    return Ok{};
}

Status CardWindow::focus() {
    if (!SetForegroundWindow(window_)) return Error{"the contact window could not take the focus"};
    if (webview_) webview_->focus();
    return Ok{};
}

Status CardWindow::close() {
    if (!PostMessageW(window_, WM_CLOSE, 0, 0))
        return last_error_status("the contact window could not be closed");
    return Ok{};
}

LRESULT CALLBACK CardWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                         LPARAM lparam) noexcept {
    try {
        if (message == WM_NCCREATE) {
            auto* self =
                static_cast<CardWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
            self->window_ = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<CardWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self != nullptr) return self->handle_message(message, wparam, lparam);
    } catch (...) {
        // Nothing may escape into the system's window code.
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CardWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    // Closing the card ends the program by its own rule; the session's end ends it at once.
    if (const auto answer = answer_end_request(message, wparam, lparam, false)) return *answer;
    switch (message) {
        case WM_SIZE:
            if (!webview_) return 0;
            if (wparam == SIZE_MINIMIZED) {
                minimized_ = true;
                webview_->set_visible(false);
                return 0;
            }
            if (minimized_) {
                minimized_ = false;
                webview_->set_visible(true);
            }
            {
                RECT client{};
                GetClientRect(window_, &client);
                webview_->set_bounds(client);
            }
            return 0;
        case WM_MOVE:
            if (webview_) webview_->parent_moved();
            return 0;
        case WM_SETFOCUS:
            if (webview_) webview_->focus();
            return 0;
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            // The web view is released before its window goes.
            if (webview_) webview_->close();
            DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            // Whoever destroys the window, the web view is closed before its own child window goes.
            if (webview_) webview_->close();
            return 0;
        case WM_NCDESTROY: {
            HWND gone = window_;
            window_ = nullptr;
            SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
            webview_.reset();
            if (auto notify = std::move(on_destroyed_)) notify(gone);
            return DefWindowProcW(gone, message, wparam, lparam);
        }
        default:
            return DefWindowProcW(window_, message, wparam, lparam);
    }
}

}  // namespace corvane::shell::win32
