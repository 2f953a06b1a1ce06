#include "windows/card_webview_double.hpp"

#include <string>

#include "platform/win32/win32_text.hpp"

namespace corvane::testing {
namespace {

using shell::win32::CardWebView;
using shell::win32::CardWebViewEvents;

constexpr wchar_t DOUBLE_CLASS[] = L"CorvaneWebViewDouble";
constexpr ULONG_PTR PAGE_MESSAGE = 1;
constexpr ULONG_PTR PAGE_CLOSE = 2;
constexpr ULONG_PTR ENGINE_LOST = 3;
constexpr UINT REPORT_LOST = WM_APP + 3;

class WebViewDouble final : public CardWebView {
  public:
    WebViewDouble(HWND parent, std::string start_url, CardWebViewEvents events)
        : events_(std::move(events)) {
        static const ATOM registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &WebViewDouble::window_proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = DOUBLE_CLASS;
            return RegisterClassExW(&wc);
        }();
        (void)registered;
        window_ =
            CreateWindowExW(0, DOUBLE_CLASS, to_utf16(start_url).c_str(), WS_CHILD | WS_VISIBLE, 0,
                            0, 0, 0, parent, nullptr, GetModuleHandleW(nullptr), this);
    }
    ~WebViewDouble() override { close(); }

    bool ok() const { return window_ != nullptr; }
    void set_bounds(const RECT& client) override {
        if (window_)
            MoveWindow(window_, client.left, client.top, client.right - client.left,
                       client.bottom - client.top, TRUE);
    }
    void focus() override {
        if (window_) SetFocus(window_);
    }
    void parent_moved() override {}
    void set_visible(bool) override {}
    void close() override {
        if (window_) {
            HWND gone = window_;
            window_ = nullptr;
            DestroyWindow(gone);
        }
    }

  private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept {
        try {
            if (message == WM_NCCREATE) {
                SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                                  reinterpret_cast<LONG_PTR>(
                                      reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
            }
            auto* self = reinterpret_cast<WebViewDouble*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            if (message == WM_COPYDATA && self != nullptr) {
                const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
                const std::string text(static_cast<const char*>(data->lpData), data->cbData);
                if (data->dwData == PAGE_MESSAGE && self->events_.page) {
                    const auto newline = text.find('\n');
                    const std::string page = text.substr(0, newline);
                    const std::string body =
                        newline == std::string::npos ? "" : text.substr(newline + 1);
                    const auto reply = self->events_.page->answer_message(body, page);
                    // The call may have closed the card; then the window is gone.
                    if (IsWindow(hwnd)) SetWindowTextW(hwnd, to_utf16(reply.value_or("")).c_str());
                    return 1;
                }
                if (data->dwData == PAGE_CLOSE && self->events_.on_close_requested) {
                    self->events_.on_close_requested();
                    return 1;
                }
                if (data->dwData == ENGINE_LOST) {
                    // Reported later from the message loop, as the WebView2 host does.
                    PostMessageW(hwnd, REPORT_LOST, 0, 0);
                    return 1;
                }
                return 0;
            }
            if (message == REPORT_LOST && self != nullptr && self->events_.on_failed) {
                // The report closes the card and with it this object: nothing of it is used after.
                const auto report = self->events_.on_failed;
                report("the web view's browser process ended");
                return 0;
            }
        } catch (...) {
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    HWND window_ = nullptr;
    CardWebViewEvents events_;
};

}  // namespace

// With CORVANE_CARD_DOUBLE_SLOW set, the creation takes as long as a slow runtime's: it keeps the
// tray answering from a message loop of its own until the program is ending (at most 60 s), and
// then fails as the WebView2 host does, with the quit message left for the program's loop.
Result<std::unique_ptr<CardWebView>> slow_creation() {
    const ULONGLONG deadline = GetTickCount64() + 60'000;
    while (GetTickCount64() < deadline) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return Error{"the program is ending"};
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return Error{"the web view did not start in time"};
}

Result<std::unique_ptr<CardWebView>> create_card_webview_double(HWND parent,
                                                                std::string_view start_url,
                                                                CardWebViewEvents events) {
    if (GetEnvironmentVariableW(L"CORVANE_CARD_DOUBLE_SLOW", nullptr, 0) != 0) {
        return slow_creation();
    }
    auto view = std::make_unique<WebViewDouble>(parent, std::string(start_url), std::move(events));
    if (!view->ok()) return Error{"the web view double could not be created"};
    return std::unique_ptr<CardWebView>(std::move(view));
}

}  // namespace corvane::testing
