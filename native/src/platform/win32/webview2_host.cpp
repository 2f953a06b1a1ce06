#include "platform/win32/win32_api.hpp"

#include <shlobj.h>

#include <deque>
#include <memory>
#include <string>

#include "base/diagnostics.hpp"
#include "card/bridge_script.hpp"
#include "card/card_page.hpp"
#include "platform/win32/card_webview.hpp"
#include "platform/win32/com_handler.hpp"
#include "platform/win32/library_loading.hpp"
#include "platform/win32/page_health.hpp"
#include "platform/win32/webview2_api.hpp"
#include "platform/win32/webview2_host.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {
namespace {

using namespace corvane::webview2;

constexpr UINT RUN_DEFERRED = WM_APP + 1;
// The whole creation, a retry included, ends within this time.
constexpr ULONGLONG CREATION_TIMEOUT_MS = 30'000;
// The page's own background (#0a0a0a), so the view shows no white before the page paints. The
// runtime reads the variable when it starts, before the controller can be given the colour; it
// is in the program's environment only while the runtime starts, so that no browser, mail program
// or handler started later takes it along (one that hosts a web view would paint pages dark).
constexpr Color PAGE_BACKGROUND = {255, 10, 10, 10};
constexpr wchar_t BACKGROUND_VARIABLE[] = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR";
constexpr wchar_t PAGE_BACKGROUND_ARGB[] = L"FF0A0A0A";
constexpr wchar_t DISPATCH_CLASS[] = L"CorvaneWebViewDispatch";

std::string hresult_text(const char* what, HRESULT hr) {
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
    std::string text = std::string(what) + " (" + code + ")";
    const std::string message = system_error_text(static_cast<DWORD>(hr));
    if (!message.empty()) text += ": " + message;
    return text;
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
    HWND parent = nullptr;
    std::wstring start_url;
    CreateEnvironmentWithOptionsFn create_environment = nullptr;
    std::wstring data_folder;
    // Answers the runtime gives for an earlier attempt (or after the creation ended) are stale.
    int attempt = 0;
    bool retried = false;
    PageHealth health;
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
    void parent_moved() override {
        if (core_->controller) core_->controller->NotifyParentWindowPositionChanged();
    }
    void set_visible(bool visible) override {
        if (core_->controller) core_->controller->put_IsVisible(visible ? TRUE : FALSE);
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
    // The filter asks only for the own origin; anything else that turns up is not found.
    const PageResponse resource =
        core->events.page->answer_request(to_utf8(uri.value())).value_or(PageResponse{});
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
    if (SUCCEEDED(core->environment->CreateWebResourceResponse(
            stream.get(), resource.status, to_utf16(resource.reason).c_str(),
            to_utf16(headers).c_str(), response.put()))) {
        args->put_Response(response.get());
    }
    return S_OK;
}

// Hands `url` to the opener from the message loop, unless the card has closed by then.
void open_outside_later(const std::shared_ptr<Core>& core, const std::string& url) {
    if (core->closed) return;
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
    const Navigation decision = core->events.page->decide_navigation(url);
    if (decision == Navigation::load) return S_OK;
    args->put_Cancel(TRUE);
    if (decision == Navigation::open_outside) open_outside_later(core, url);
    return S_OK;
}

HRESULT on_new_window(const std::shared_ptr<Core>& core,
                      ICoreWebView2NewWindowRequestedEventArgs* args) {
    if (args == nullptr) return S_OK;
    args->put_Handled(TRUE);
    CoTaskString uri;
    if (FAILED(args->get_Uri(uri.put()))) return S_OK;
    const std::string url = to_utf8(uri.value());
    if (core->events.page->decide_navigation(url) == Navigation::open_outside) {
        open_outside_later(core, url);
    }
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
        if (!alive || alive->closed) return;
        const auto reply = alive->events.page->answer_message(message, page);
        // The handler may have closed the card (close_about); then nobody is left to answer.
        if (reply && !alive->closed && alive->webview) {
            const HRESULT posted = alive->webview->PostWebMessageAsString(to_utf16(*reply).c_str());
            if (FAILED(posted)) {
                write_diagnostic(hresult_text("a page reply could not be posted", posted));
            }
        }
    });
    return S_OK;
}

// Ends the creation under way with `error`, once; whatever the runtime answers later is stale.
void fail_creation(const std::shared_ptr<Core>& core, const std::string& error) {
    if (!core->pending) return;
    core->error = error;
    core->pending = false;
}

// The view is gone for good: nothing more is done with it, and the card is told once. While the
// card is still being made there is no card to tell: the creation reports its own failure.
void lose(const std::shared_ptr<Core>& core, const std::string& error) {
    if (core->closed || core->pending) return;
    auto on_failed = core->events.on_failed;
    if (on_failed) on_failed(error);
}

void reload_page(const std::shared_ptr<Core>& core, const char* what) {
    const HRESULT reloaded = core->webview ? core->webview->Reload() : E_POINTER;
    if (FAILED(reloaded)) {
        lose(core, hresult_text((std::string(what) + ", and it could not be reloaded").c_str(),
                                reloaded));
    }
}

HRESULT on_process_failed(const std::shared_ptr<Core>& core,
                          ICoreWebView2ProcessFailedEventArgs* args) {
    if (args == nullptr || core->closed) return S_OK;
    ProcessFailedKind kind = -1;
    if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
    if (core->pending) {
        // Lost before the page was opened: that is this creation failing, reported once by it,
        // and no card is made. The page's own processes have nothing to reload yet.
        if (kind == PROCESS_FAILED_BROWSER_EXITED) {
            fail_creation(core, "the web view's browser process ended while the card was opening");
        }
        return S_OK;
    }
    std::weak_ptr<Core> weak = core;
    core->deferred.post([weak, kind] {
        auto alive = weak.lock();
        if (!alive || alive->closed) return;
        if (kind == PROCESS_FAILED_BROWSER_EXITED) {
            lose(alive, "the web view's browser process ended");
        } else if (kind == PROCESS_FAILED_RENDER_EXITED) {
            const PageAction action = page_process_exited(alive->health, GetTickCount64());
            if (action == PageAction::give_up) {
                lose(alive, "the contact page's process ended " +
                                std::to_string(EXITS_TOLERATED + 1) + " times within a minute");
            } else {
                reload_page(alive, "the contact page's process ended");
            }
        } else if (kind == PROCESS_FAILED_RENDER_UNRESPONSIVE) {
            // Never a reason to close the card: a busy machine makes pages unresponsive too.
            if (page_unresponsive(alive->health, GetTickCount64()) == PageAction::reload) {
                reload_page(alive, "the contact page stopped responding");
            }
        }
        // Other helper processes (GPU, utilities) are restarted by the runtime itself.
    });
    return S_OK;
}

HRESULT on_navigation_completed(const std::shared_ptr<Core>& core,
                                ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL success = FALSE;
    if (args != nullptr && SUCCEEDED(args->get_IsSuccess(&success)) && success) {
        page_loaded(core->health);
    }
    return S_OK;
}

// The card asks for no permission and offers nothing to download.
HRESULT on_permission_requested(ICoreWebView2PermissionRequestedEventArgs* args) {
    if (args != nullptr) args->put_State(PERMISSION_STATE_DENY);
    return S_OK;
}

HRESULT on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
    if (args == nullptr) return S_OK;
    args->put_Cancel(TRUE);
    args->put_Handled(TRUE);  // and no download box either
    return S_OK;
}

HRESULT on_script_dialog(const std::shared_ptr<Core>& core,
                         ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    // Returning without Accept declines: prompt, and anything unreadable.
    if (args == nullptr || core->closed) return S_OK;
    ScriptDialogKind kind = -1;
    if (FAILED(args->get_Kind(&kind))) return S_OK;
    // Every page is the program's own: a leave-page question must not hold up the card's own
    // reloads and navigations.
    if (kind == SCRIPT_DIALOG_BEFOREUNLOAD) {
        args->Accept();
        return S_OK;
    }
    if (kind != SCRIPT_DIALOG_ALERT && kind != SCRIPT_DIALOG_CONFIRM) return S_OK;
    CoTaskString message;
    if (FAILED(args->get_Message(message.put()))) return S_OK;
    // The box is modal: it is shown from the message loop once this handler has returned, and the
    // page waits for the deferral.
    ComRef<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return S_OK;
    std::weak_ptr<Core> weak = core;
    core->deferred.post([weak, kind, text = to_utf8(message.value()), deferral,
                         held = ComRef<ICoreWebView2ScriptDialogOpeningEventArgs>::share(args)] {
        bool accepted = false;
        if (auto alive = weak.lock(); alive && !alive->closed && alive->events.show_dialog) {
            const PageDialog dialog =
                kind == SCRIPT_DIALOG_ALERT ? PageDialog::alert : PageDialog::confirm;
            accepted =
                alive->events.show_dialog(alive->parent, dialog, alive->events.dialog_title, text);
        }
        if (accepted) held->Accept();
        deferral->Complete();
    });
    return S_OK;
}

// The first navigation, once the bridge script is in place.
std::string start_page(const std::shared_ptr<Core>& core) {
    RECT client{};
    GetClientRect(core->parent, &client);
    core->controller->put_Bounds(client);
    core->controller->put_IsVisible(TRUE);
    const HRESULT hr = core->webview->Navigate(core->start_url.c_str());
    if (FAILED(hr)) return hresult_text("the contact page could not be opened", hr);
    return {};
}

// Turns off each setting the card must not have; any that cannot be turned off fails the card.
std::string configure_settings(ICoreWebView2Settings* settings) {
    using Put = HRESULT (STDMETHODCALLTYPE ICoreWebView2Settings::*)(BOOL);
    const struct {
        const char* name;
        Put put;
    } off[] = {
        {"developer tools", &ICoreWebView2Settings::put_AreDevToolsEnabled},
        {"context menus", &ICoreWebView2Settings::put_AreDefaultContextMenusEnabled},
        {"status bar", &ICoreWebView2Settings::put_IsStatusBarEnabled},
        {"zoom control", &ICoreWebView2Settings::put_IsZoomControlEnabled},
        {"default script dialogs", &ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled},
        {"host objects", &ICoreWebView2Settings::put_AreHostObjectsAllowed},
    };
    for (const auto& setting : off) {
        const HRESULT hr = (settings->*setting.put)(FALSE);
        if (FAILED(hr)) {
            return hresult_text(
                (std::string("the web view's ") + setting.name + " could not be turned off")
                    .c_str(),
                hr);
        }
    }
    // The rest exist only on newer runtimes, each behind its own interface: browser shortcut keys
    // (F5 reloads, Ctrl+P prints), saved form and password data, pinch zoom (a touch screen could
    // leave the fixed card zoomed and clipped with no way back) and swipe navigation.
    ComRef<ICoreWebView2Settings3> settings3;
    if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3,
                                           reinterpret_cast<void**>(settings3.put()))) &&
        settings3) {
        const HRESULT hr = settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        if (FAILED(hr)) {
            return hresult_text("the web view's browser shortcut keys could not be turned off", hr);
        }
    }
    ComRef<ICoreWebView2Settings4> settings4;
    if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings4,
                                           reinterpret_cast<void**>(settings4.put()))) &&
        settings4) {
        HRESULT hr = settings4->put_IsGeneralAutofillEnabled(FALSE);
        if (SUCCEEDED(hr)) hr = settings4->put_IsPasswordAutosaveEnabled(FALSE);
        if (FAILED(hr)) return hresult_text("the web view's autofill could not be turned off", hr);
    }
    ComRef<ICoreWebView2Settings5> settings5;
    if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings5,
                                           reinterpret_cast<void**>(settings5.put()))) &&
        settings5) {
        const HRESULT hr = settings5->put_IsPinchZoomEnabled(FALSE);
        if (FAILED(hr))
            return hresult_text("the web view's pinch zoom could not be turned off", hr);
    }
    ComRef<ICoreWebView2Settings6> settings6;
    if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings6,
                                           reinterpret_cast<void**>(settings6.put()))) &&
        settings6) {
        const HRESULT hr = settings6->put_IsSwipeNavigationEnabled(FALSE);
        if (FAILED(hr)) {
            return hresult_text("the web view's swipe navigation could not be turned off", hr);
        }
    }
    return {};
}

// Settings, handlers and the bridge script, once the controller exists; the first navigation
// follows when the runtime reports the script in place.
std::string configure(const std::shared_ptr<Core>& core) {
    auto& webview = core->webview;
    HRESULT hr = core->controller->get_CoreWebView2(webview.put());
    if (FAILED(hr) || !webview)
        return hresult_text("the web view could not be reached", FAILED(hr) ? hr : E_POINTER);
    ComRef<ICoreWebView2Settings> settings;
    hr = webview->get_Settings(settings.put());
    if (FAILED(hr) || !settings) {
        return hresult_text("the web view settings could not be read", FAILED(hr) ? hr : E_POINTER);
    }
    if (std::string failed = configure_settings(settings.get()); !failed.empty()) return failed;
    ComRef<ICoreWebView2Controller2> controller2;
    if (SUCCEEDED(core->controller->QueryInterface(IID_ICoreWebView2Controller2,
                                                   reinterpret_cast<void**>(controller2.put()))) &&
        controller2) {
        // Only looks: a runtime that refuses the colour still shows the page.
        controller2->put_DefaultBackgroundColor(PAGE_BACKGROUND);
    }

    EventRegistrationToken token{};
    auto resources = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        IID_WebResourceRequestedEventHandler,
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*)>(
            [core](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                return on_resource_requested(core, args);
            }));
    const std::wstring filter = to_utf16(core->events.page->own_origin() + "/*");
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
    auto process_failed = make_handler<ICoreWebView2ProcessFailedEventHandler>(
        IID_ProcessFailedEventHandler,
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*)>(
            [core](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                return on_process_failed(core, args);
            }));
    auto script_dialog = make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
        IID_ScriptDialogOpeningEventHandler,
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs*)>(
            [core](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                return on_script_dialog(core, args);
            }));
    auto navigation_completed = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
        IID_NavigationCompletedEventHandler,
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*)>(
            [core](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                return on_navigation_completed(core, args);
            }));
    auto permission = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
        IID_PermissionRequestedEventHandler,
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*)>(
            [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                return on_permission_requested(args);
            }));
    // Navigation and messages are guarded before any page content can run.
    hr = webview->add_NavigationStarting(navigation.get(), &token);
    if (SUCCEEDED(hr)) hr = webview->add_NewWindowRequested(new_window.get(), &token);
    if (SUCCEEDED(hr)) hr = webview->add_WebMessageReceived(messages.get(), &token);
    if (SUCCEEDED(hr)) hr = webview->add_WindowCloseRequested(close_requested.get(), &token);
    if (SUCCEEDED(hr)) hr = webview->add_ProcessFailed(process_failed.get(), &token);
    if (SUCCEEDED(hr)) hr = webview->add_ScriptDialogOpening(script_dialog.get(), &token);
    if (SUCCEEDED(hr)) hr = webview->add_NavigationCompleted(navigation_completed.get(), &token);
    if (SUCCEEDED(hr)) hr = webview->add_PermissionRequested(permission.get(), &token);
    ComRef<ICoreWebView2_4> webview4;
    if (SUCCEEDED(hr) &&
        SUCCEEDED(webview->QueryInterface(IID_ICoreWebView2_4,
                                          reinterpret_cast<void**>(webview4.put()))) &&
        webview4) {
        auto downloads = make_handler<ICoreWebView2DownloadStartingEventHandler>(
            IID_DownloadStartingEventHandler,
            std::function<HRESULT(ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*)>(
                [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                    return on_download_starting(args);
                }));
        hr = webview4->add_DownloadStarting(downloads.get(), &token);
    }
    if (FAILED(hr)) return hresult_text("the web view events could not be attached", hr);
    // The script runs in every document only once the runtime has taken it: the first navigation
    // waits for that answer.
    auto script_added =
        make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_AddScriptCompletedHandler,
            std::function<HRESULT(HRESULT, LPCWSTR)>([core](HRESULT result, LPCWSTR) {
                if (!core->pending || core->closed) return S_OK;
                core->error = FAILED(result)
                                  ? hresult_text("the page bridge could not be installed", result)
                                  : start_page(core);
                core->pending = false;
                return S_OK;
            }));
    hr = webview->AddScriptToExecuteOnDocumentCreated(
        to_utf16(bridge_script(BridgeTransport::webview2_web_messages)).c_str(),
        script_added.get());
    if (FAILED(hr)) return hresult_text("the page bridge could not be installed", hr);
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

bool is_current(const std::shared_ptr<Core>& core, int attempt) {
    return core->pending && core->attempt == attempt;
}

void start_attempt(const std::shared_ptr<Core>& core);

// The runtime asks for one more try from a new environment after a failed controller, except when
// the user data folder is in use with other options (ERROR_INVALID_STATE) or the window went away
// during creation (E_ABORT): one retry, within the creation's time.
void controller_failed(const std::shared_ptr<Core>& core, HRESULT code) {
    const std::string error = hresult_text("the web view controller could not be created", code);
    if (core->retried || code == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) || code == E_ABORT) {
        fail_creation(core, error);
        return;
    }
    core->retried = true;
    ++core->attempt;
    core->controller = {};
    core->environment = {};
    write_diagnostic(error + "; trying once more with a new environment");
    std::weak_ptr<Core> weak = core;
    core->deferred.post([weak] {
        if (auto alive = weak.lock(); alive && alive->pending) start_attempt(alive);
    });
}

void set_background_variable(bool set) {
    SetEnvironmentVariableW(BACKGROUND_VARIABLE, set ? PAGE_BACKGROUND_ARGB : nullptr);
}

void start_attempt(const std::shared_ptr<Core>& core) {
    const int attempt = ++core->attempt;
    auto controller_done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ControllerCompletedHandler,
        std::function<HRESULT(HRESULT, ICoreWebView2Controller*)>(
            [core, attempt](HRESULT result, ICoreWebView2Controller* controller) {
                // The view exists (or never will): the colour is the controller's from here on.
                set_background_variable(false);
                if (!is_current(core, attempt)) {
                    // Too late: the creation failed, timed out or moved on to a retry.
                    if (SUCCEEDED(result) && controller != nullptr) controller->Close();
                    return S_OK;
                }
                if (FAILED(result) || controller == nullptr) {
                    controller_failed(core, FAILED(result) ? result : E_POINTER);
                    return S_OK;
                }
                core->controller = ComRef<ICoreWebView2Controller>::share(controller);
                // Still pending afterwards while the runtime takes the bridge script.
                if (std::string failed = configure(core); !failed.empty()) {
                    fail_creation(core, failed);
                }
                return S_OK;
            }));
    auto environment_done =
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_EnvironmentCompletedHandler,
            std::function<HRESULT(HRESULT, ICoreWebView2Environment*)>(
                [core, attempt, controller_done](HRESULT result,
                                                 ICoreWebView2Environment* environment) {
                    if (!is_current(core, attempt)) return S_OK;
                    if (FAILED(result) || environment == nullptr) {
                        fail_creation(core,
                                      hresult_text("the web view environment could not be created",
                                                   FAILED(result) ? result : E_POINTER));
                        return S_OK;
                    }
                    core->environment = ComRef<ICoreWebView2Environment>::share(environment);
                    const HRESULT started = environment->CreateCoreWebView2Controller(
                        core->parent, controller_done.get());
                    if (FAILED(started) && is_current(core, attempt)) {
                        controller_failed(core, started);
                    }
                    return S_OK;
                }));

    // Set in the program's own environment, where the runtime it starts reads it.
    set_background_variable(true);
    const HRESULT started = core->create_environment(nullptr, core->data_folder.c_str(), nullptr,
                                                     environment_done.get());
    // A failing return is final: a handler the runtime still calls afterwards finds the creation
    // gone, and whatever it set up before the call returned is closed with the card.
    if (FAILED(started) && core->attempt == attempt) {
        fail_creation(core, hresult_text("the web view environment could not be created", started));
    }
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
    if (!events.page) return Error{"the card has no page"};
    const HRESULT com = initialize_com_apartment();
    if (com == RPC_E_CHANGED_MODE)
        return Error{hresult_text("COM is not in a single-threaded apartment", com)};
    auto folder = user_data_folder();
    if (!folder) return Error{folder.error()};

    auto core = std::make_shared<Core>();
    core->events = std::move(events);
    core->parent = parent;
    core->start_url = to_utf16(start_url);
    core->create_environment = create_environment;
    core->data_folder = std::move(folder).value();
    start_attempt(core);
    wait_for(core);
    // However the creation ended.
    set_background_variable(false);

    auto card = std::make_unique<WebView2Card>(core);
    if (!core->error.empty())
        return Error{core->error};  // the card's destructor closes what exists
    return std::unique_ptr<CardWebView>(std::move(card));
}

bool show_page_dialog(HWND owner, PageDialog kind, std::string_view title,
                      std::string_view message) {
    const UINT style =
        kind == PageDialog::alert ? MB_OK | MB_ICONINFORMATION : MB_OKCANCEL | MB_ICONQUESTION;
    return MessageBoxW(owner, to_utf16(message).c_str(), to_utf16(title).c_str(), style) == IDOK;
}

}  // namespace corvane::shell::win32
