#include "platform/win32/win32_api.hpp"

#include <shlobj.h>

#include <deque>
#include <memory>
#include <string>

#include "app/configuration.hpp"
#include "card/commands.hpp"
#include "card/page_origin.hpp"
#include "platform/win32/card_webview.hpp"
#include "platform/win32/com_handler.hpp"
#include "platform/win32/library_loading.hpp"
#include "platform/win32/webview2_api.hpp"
#include "platform/win32/webview2_bridge_script.hpp"
#include "platform/win32/webview2_host.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {
namespace {

using namespace corvane::webview2;

constexpr UINT RUN_DEFERRED = WM_APP + 1;
constexpr ULONGLONG CREATION_TIMEOUT_MS = 30'000;
constexpr wchar_t DISPATCH_CLASS[] = L"CorvaneWebViewDispatch";

std::string hresult_text(const char* what, HRESULT hr) {
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
    std::string text = std::string(what) + " (" + code + ")";
    const std::string message = system_error_text(static_cast<DWORD>(hr));
    if (!message.empty()) text += ": " + message;
    return text;
}

bool is_openable_outside(std::string_view url) {
    return check_external_address(url).ok();
}

// Work the runtime's handlers must not do themselves (a nested message loop, closing the window,
// blocking on the URL opener) is queued here and run from the message loop afterwards.
class Deferred {
  public:
    Deferred() {
        static const ATOM registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &Deferred::window_proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = DISPATCH_CLASS;
            return RegisterClassExW(&wc);
        }();
        (void)registered;
        window_ = CreateWindowExW(0, DISPATCH_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;
    ~Deferred() {
        if (window_) DestroyWindow(window_);
    }
    void post(std::function<void()> task) {
        tasks_.push_back(std::move(task));
        if (window_) PostMessageW(window_, RUN_DEFERRED, 0, 0);
    }

  private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept {
        if (message == RUN_DEFERRED) {
            auto* self = reinterpret_cast<Deferred*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            if (self && !self->tasks_.empty()) {
                auto task = std::move(self->tasks_.front());
                self->tasks_.pop_front();
                try {
                    task();
                } catch (...) {
                    // A failed page call or navigation must not take the program down.
                }
            }
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    HWND window_ = nullptr;
    std::deque<std::function<void()>> tasks_;
};

struct Core {
    CardWebViewEvents events;
    Deferred deferred;
    ComRef<ICoreWebView2Environment> environment;
    ComRef<ICoreWebView2Controller> controller;
    ComRef<ICoreWebView2> webview;
    bool pending = true;
    bool closed = false;
    std::string error;
};

class WebView2Card final : public CardWebView {
  public:
    explicit WebView2Card(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    ~WebView2Card() override { close(); }

    void set_bounds(const RECT& client) override {
        if (core_->controller) core_->controller->put_Bounds(client);
    }
    void focus() override {
        if (core_->controller) core_->controller->MoveFocus(MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
    void close() override {
        if (core_->closed) return;
        core_->closed = true;
        // Close releases the runtime's references to our handlers, which hold the core.
        if (core_->controller) core_->controller->Close();
        core_->webview = {};
        core_->controller = {};
        core_->environment = {};
    }

  private:
    std::shared_ptr<Core> core_;
};

HRESULT on_resource_requested(const std::shared_ptr<Core>& core,
                              ICoreWebView2WebResourceRequestedEventArgs* args) {
    if (core->closed || args == nullptr || !core->environment) return S_OK;
    ComRef<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
    CoTaskString uri;
    if (FAILED(request->get_Uri(uri.put()))) return S_OK;
    const auto path = own_origin_path(to_utf8(uri.value()));
    const WebResource resource = path ? core->events.resolve(*path) : WebResource{};
    std::string headers;
    const auto add_header = [&headers](const char* name, const std::string& value) {
        if (value.empty()) return;
        if (!headers.empty()) headers += "\r\n";
        headers += name + (": " + value);
    };
    add_header("Content-Type", resource.content_type);
    add_header("Content-Security-Policy", resource.content_security_policy);
    ComRef<IStream> stream(
        create_memory_stream(resource.body.data(), static_cast<UINT>(resource.body.size())));
    ComRef<ICoreWebView2WebResourceResponse> response;
    const wchar_t* reason = resource.status == 200 ? L"OK" : L"Not Found";
    if (SUCCEEDED(core->environment->CreateWebResourceResponse(
            stream.get(), resource.status, reason, to_utf16(headers).c_str(), response.put()))) {
        args->put_Response(response.get());
    }
    return S_OK;
}

// Hands `url` to the opener from the message loop, unless the card has closed by then.
void open_outside_later(const std::shared_ptr<Core>& core, const std::string& url) {
    if (core->closed || !is_openable_outside(url)) return;
    std::weak_ptr<Core> weak = core;
    core->deferred.post([weak, url] {
        if (auto alive = weak.lock(); alive && !alive->closed && alive->events.open_outside) {
            alive->events.open_outside(url);
        }
    });
}

HRESULT on_navigation_starting(const std::shared_ptr<Core>& core,
                               ICoreWebView2NavigationStartingEventArgs* args) {
    if (args == nullptr) return S_OK;
    CoTaskString uri;
    if (FAILED(args->get_Uri(uri.put()))) {
        args->put_Cancel(TRUE);
        return S_OK;
    }
    const std::string url = to_utf8(uri.value());
    if (own_origin_path(url)) return S_OK;
    // The card never leaves its own origin; web, mail and telephone addresses go to the opener.
    args->put_Cancel(TRUE);
    open_outside_later(core, url);
    return S_OK;
}

HRESULT on_new_window(const std::shared_ptr<Core>& core,
                      ICoreWebView2NewWindowRequestedEventArgs* args) {
    if (args == nullptr) return S_OK;
    args->put_Handled(TRUE);
    CoTaskString uri;
    if (FAILED(args->get_Uri(uri.put()))) return S_OK;
    const std::string url = to_utf8(uri.value());
    if (!own_origin_path(url)) open_outside_later(core, url);
    return S_OK;
}

HRESULT on_web_message(const std::shared_ptr<Core>& core,
                       ICoreWebView2WebMessageReceivedEventArgs* args) {
    if (args == nullptr || core->closed) return S_OK;
    CoTaskString source;
    CoTaskString text;
    if (FAILED(args->get_Source(source.put()))) return S_OK;
    if (FAILED(args->TryGetWebMessageAsString(text.put())) &&
        FAILED(args->get_WebMessageAsJson(text.put()))) {
        return S_OK;
    }
    std::weak_ptr<Core> weak = core;
    core->deferred.post([weak, message = to_utf8(text.value()), page = to_utf8(source.value())] {
        auto alive = weak.lock();
        if (!alive || alive->closed || !alive->events.on_message) return;
        const auto reply = alive->events.on_message(message, page);
        // The handler may have closed the card (close_about); then nobody is left to answer.
        if (reply && !alive->closed && alive->webview) {
            alive->webview->PostWebMessageAsString(to_utf16(*reply).c_str());
        }
    });
    return S_OK;
}

// Settings, handlers, the bridge script and the first navigation, once the controller exists.
std::string configure(const std::shared_ptr<Core>& core, HWND parent,
                      const std::wstring& start_url) {
    auto& webview = core->webview;
    HRESULT hr = core->controller->get_CoreWebView2(webview.put());
    if (FAILED(hr) || !webview)
        return hresult_text("the web view could not be reached", FAILED(hr) ? hr : E_POINTER);
    ComRef<ICoreWebView2Settings> settings;
    hr = webview->get_Settings(settings.put());
    if (FAILED(hr) || !settings) {
        return hresult_text("the web view settings could not be read", FAILED(hr) ? hr : E_POINTER);
    }
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreDefaultScriptDialogsEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);

    EventRegistrationToken token{};
    auto resources = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        IID_WebResourceRequestedEventHandler,
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*)>(
            [core](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                return on_resource_requested(core, args);
            }));
    const std::wstring filter = to_utf16(std::string(APP_ORIGIN) + "/*");
    hr = webview->AddWebResourceRequestedFilter(filter.c_str(), WEB_RESOURCE_CONTEXT_ALL);
    if (SUCCEEDED(hr)) hr = webview->add_WebResourceRequested(resources.get(), &token);
    if (FAILED(hr)) return hresult_text("the page resources could not be served", hr);
    auto navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(
        IID_NavigationStartingEventHandler,
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*)>(
            [core](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                return on_navigation_starting(core, args);
            }));
    auto new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        IID_NewWindowRequestedEventHandler,
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*)>(
            [core](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                return on_new_window(core, args);
            }));
    auto messages = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
        IID_WebMessageReceivedEventHandler,
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*)>(
            [core](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                return on_web_message(core, args);
            }));
    auto close_requested = make_handler<ICoreWebView2WindowCloseRequestedEventHandler>(
        IID_WindowCloseRequestedEventHandler,
        std::function<HRESULT(ICoreWebView2*, IUnknown*)>([core](ICoreWebView2*, IUnknown*) {
            std::weak_ptr<Core> weak = core;
            core->deferred.post([weak] {
                if (auto alive = weak.lock();
                    alive && !alive->closed && alive->events.on_close_requested) {
                    alive->events.on_close_requested();
                }
            });
            return S_OK;
        }));
    // Navigation and messages are guarded before any page content can run.
    hr = webview->add_NavigationStarting(navigation.get(), &token);
    if (SUCCEEDED(hr)) hr = webview->add_NewWindowRequested(new_window.get(), &token);
    if (SUCCEEDED(hr)) hr = webview->add_WebMessageReceived(messages.get(), &token);
    if (SUCCEEDED(hr)) hr = webview->add_WindowCloseRequested(close_requested.get(), &token);
    if (FAILED(hr)) return hresult_text("the web view events could not be attached", hr);
    hr = webview->AddScriptToExecuteOnDocumentCreated(to_utf16(WEBVIEW2_BRIDGE_SCRIPT).c_str(),
                                                      nullptr);
    if (FAILED(hr)) return hresult_text("the page bridge could not be installed", hr);
    RECT client{};
    GetClientRect(parent, &client);
    core->controller->put_Bounds(client);
    core->controller->put_IsVisible(TRUE);
    hr = webview->Navigate(start_url.c_str());
    if (FAILED(hr)) return hresult_text("the contact page could not be opened", hr);
    return {};
}

std::wstring program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/"));
}

Result<std::wstring> user_data_folder() {
    PWSTR local = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)) ||
        local == nullptr) {
        free_co_task_memory(local);
        return Error{"the local application data folder could not be found"};
    }
    std::wstring folder = std::wstring(local) + L"\\Brevant\\Corvane\\webview";
    free_co_task_memory(local);
    const int created = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS &&
        created != ERROR_FILE_EXISTS) {
        return Error{"the web view data folder could not be created: " +
                     system_error_text(static_cast<DWORD>(created))};
    }
    return folder;
}

// Pumps messages until the runtime has answered (or a generous time-out), since the card window's
// creation must know whether the web view came up.
void wait_for(const std::shared_ptr<Core>& core) {
    const ULONGLONG deadline = GetTickCount64() + CREATION_TIMEOUT_MS;
    while (core->pending) {
        if (GetTickCount64() >= deadline) {
            core->error = "the web view did not start in time";
            core->pending = false;
            break;
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                core->error = "the program is ending";
                core->pending = false;
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

}  // namespace

Result<std::unique_ptr<CardWebView>> create_webview2(HWND parent, std::string_view start_url,
                                                     CardWebViewEvents events) {
    // The loader stays loaded for the life of the process: the runtime keeps using it.
    const std::wstring loader_path = program_folder() + L"\\WebView2Loader.dll";
    HMODULE loader = load_library_at(loader_path);
    if (loader == nullptr) {
        return Error{"WebView2Loader.dll could not be loaded: " +
                     system_error_text(GetLastError())};
    }
    auto create_environment =
        reinterpret_cast<CreateEnvironmentWithOptionsFn>(reinterpret_cast<void*>(
            GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (create_environment == nullptr) {
        return Error{"WebView2Loader.dll lacks CreateCoreWebView2EnvironmentWithOptions"};
    }
    return create_webview2_with(create_environment, parent, start_url, std::move(events));
}

Result<std::unique_ptr<CardWebView>> create_webview2_with(
    CreateEnvironmentWithOptionsFn create_environment, HWND parent, std::string_view start_url,
    CardWebViewEvents events) {
    const HRESULT com = initialize_com_apartment();
    if (com == RPC_E_CHANGED_MODE)
        return Error{hresult_text("COM is not in a single-threaded apartment", com)};
    auto folder = user_data_folder();
    if (!folder) return Error{folder.error()};

    auto core = std::make_shared<Core>();
    core->events = std::move(events);
    const std::wstring start = to_utf16(start_url);

    auto controller_done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ControllerCompletedHandler,
        std::function<HRESULT(HRESULT, ICoreWebView2Controller*)>(
            [core, parent, start](HRESULT result, ICoreWebView2Controller* controller) {
                if (!core->pending) return S_OK;
                if (FAILED(result) || controller == nullptr) {
                    core->error = hresult_text("the web view controller could not be created",
                                               FAILED(result) ? result : E_POINTER);
                } else {
                    core->controller = ComRef<ICoreWebView2Controller>::share(controller);
                    core->error = configure(core, parent, start);
                }
                core->pending = false;
                return S_OK;
            }));
    auto environment_done =
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_EnvironmentCompletedHandler,
            std::function<HRESULT(HRESULT, ICoreWebView2Environment*)>(
                [core, parent, controller_done](HRESULT result,
                                                ICoreWebView2Environment* environment) {
                    if (!core->pending) return S_OK;
                    if (FAILED(result) || environment == nullptr) {
                        core->error = hresult_text("the web view environment could not be created",
                                                   FAILED(result) ? result : E_POINTER);
                        core->pending = false;
                        return S_OK;
                    }
                    core->environment = ComRef<ICoreWebView2Environment>::share(environment);
                    const HRESULT started =
                        environment->CreateCoreWebView2Controller(parent, controller_done.get());
                    if (FAILED(started)) {
                        core->error =
                            hresult_text("the web view controller could not be created", started);
                        core->pending = false;
                    }
                    return S_OK;
                }));

    const HRESULT started =
        create_environment(nullptr, folder.value().c_str(), nullptr, environment_done.get());
    if (FAILED(started)) {
        // A failing return is final: a handler the runtime still calls afterwards finds nothing
        // pending, and whatever it set up before the call returned is closed with the card below.
        core->error = hresult_text("the web view environment could not be created", started);
        core->pending = false;
    } else {
        wait_for(core);
    }

    auto card = std::make_unique<WebView2Card>(core);
    if (!core->error.empty())
        return Error{core->error};  // the card's destructor closes what exists
    return std::unique_ptr<CardWebView>(std::move(card));
}

}  // namespace corvane::shell::win32
