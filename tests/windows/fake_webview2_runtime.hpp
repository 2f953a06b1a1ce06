#pragma once

// A stand-in for the WebView2 runtime, built on the program's own interface declarations, for
// testing the host's logic: it records what the host asks of it, raises the events the host
// registered for, and completes the creation of the environment and the controller at once or
// later from the message loop (as the runtime does), with success or failure. It is as strict as
// the runtime's documentation: Navigate goes through NavigationStarting, the resource request and
// NavigationCompleted; a hung page is reported again and again on a timer; a parent window
// destroyed during creation completes it at once with E_ABORT; the response stream is read after
// the handler returned, from another thread and without rewinding; page dialogs reach the host only
// while the default ones are off; calls after Close fail; web messages come only from the
// top-level document. Whether the declarations match the runtime's vtables is
// webview2_slots_test's job, not this one's.

#include "platform/win32/win32_api.hpp"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/com_handler.hpp"
#include "platform/win32/webview2_api.hpp"

namespace corvane::testing {

using shell::win32::ComObject;  // reference counting for the fake runtime objects too
using shell::win32::ComRef;

enum class Completion {
    at_once,  // the handler runs before the creating call returns
    posted,   // the handler runs later, from the message loop
    never,
};

// How one creation (environment or controller) ends.
struct Creation {
    HRESULT returned = S_OK;  // what the creating call itself returns
    Completion completion = Completion::posted;
    HRESULT error_code = S_OK;    // what the completion handler is given
    bool delivers_object = true;  // false: the handler is given a null object
};

// One page dialog as the runtime sees it: whether the host took a deferral, completed it, and
// accepted the dialog (OK).
struct DialogRecord {
    bool deferral_taken = false;
    bool completed = false;
    bool accepted = false;
};

// The host's answer to one resource request, as the runtime would read it.
struct ResourceAnswer {
    bool answered = false;
    int status = 0;
    std::string reason;
    std::vector<std::string> header_lines;
    std::string body;  // read back from the response's stream
};

class FakeEnvironment;
class FakeController;
class FakeWebView;
class FakeSettings;

class FakeRuntime {
  public:
    // The runtime behind entry_point() until it is destroyed; one at a time.
    FakeRuntime();
    ~FakeRuntime();
    FakeRuntime(const FakeRuntime&) = delete;
    FakeRuntime& operator=(const FakeRuntime&) = delete;

    // Stands in for CreateCoreWebView2EnvironmentWithOptions.
    static webview2::CreateEnvironmentWithOptionsFn entry_point();

    // --- Set before creation.
    Creation environment_creation;
    Creation controller_creation;
    // When set, each controller creation takes the next of these (then controller_creation).
    std::deque<Creation> controller_creations;
    // A process failure the runtime reports while the host is creating the view, after the
    // controller and before the bridge script is in place.
    std::optional<webview2::ProcessFailedKind> fails_during_creation;
    // Whether the pages the view navigates to load successfully.
    bool pages_load = true;
    // Methods (by name) that fail with the given HRESULT instead of doing their work.
    std::map<std::string, HRESULT> failing;
    // What the runtime reports, later from the message loop, for the script the host adds; it
    // records "(script added)" when it does.
    HRESULT script_added_error = S_OK;
    // The optional interfaces of newer runtimes: the newest ICoreWebView2SettingsN (1 to 6) and
    // whether ICoreWebView2Controller2 and ICoreWebView2_4 exist.
    int newest_settings = 1;
    bool has_controller2 = false;
    bool has_webview4 = false;

    // --- Recorded.
    // Every call the host made, in order: the method name, then its arguments ("Navigate
    // https://…").
    std::vector<std::string> calls;
    std::optional<std::wstring> browser_folder;
    std::wstring user_data_folder;
    // WEBVIEW2_DEFAULT_BACKGROUND_COLOR in the program's environment when the runtime started.
    std::optional<std::wstring> background_variable;
    // The top-level document, once a navigation to it completed.
    std::wstring document;
    int unresponsive_reports = 0;
    HWND controller_parent = nullptr;
    std::string document_script;
    // A reference to every handler object the host handed over, kept to count the others.
    std::vector<ComRef<IUnknown>> handed_over;
    // Lets go of `handed_over` in the order the handlers came (a handler may hold one handed over
    // later); gives the references each still had from others when it was let go of.
    std::vector<ULONG> release_handed_over();

    bool called(const std::string& call) const;
    // Position of the first call starting with `prefix`; -1 when there is none.
    int position(const std::string& prefix) const;
    std::vector<std::string> calls_starting(const std::string& prefix) const;

    // The handed-over handler object implementing `iid`, or null.
    template <class Handler>
    Handler* handed_over_handler(const GUID& iid) const {
        for (const auto& object : handed_over) {
            void* found = nullptr;
            if (SUCCEEDED(object->QueryInterface(iid, &found))) {
                static_cast<IUnknown*>(found)->Release();  // `handed_over` keeps it alive
                return static_cast<Handler*>(found);
            }
        }
        return nullptr;
    }

    // --- The page's events, raised on the handler the host registered (or on `handler`).
    // True when the host cancelled the navigation.
    bool navigation_starting(
        const std::wstring& uri,
        webview2::ICoreWebView2NavigationStartingEventHandler* handler = nullptr);
    // True when the host marked the request handled.
    bool new_window_requested(
        const std::wstring& uri,
        webview2::ICoreWebView2NewWindowRequestedEventHandler* handler = nullptr);
    // `text` is the message when the page posted a string; nothing when it posted other JSON.
    void web_message_received(
        const std::wstring& source, const std::wstring& json,
        const std::optional<std::wstring>& text,
        webview2::ICoreWebView2WebMessageReceivedEventHandler* handler = nullptr);
    ResourceAnswer web_resource_requested(
        const std::wstring& uri,
        webview2::ICoreWebView2WebResourceRequestedEventHandler* handler = nullptr);
    void window_close_requested(
        webview2::ICoreWebView2WindowCloseRequestedEventHandler* handler = nullptr);
    void process_failed(webview2::ProcessFailedKind kind);
    // The page stops answering: the runtime reports it unresponsive every `interval_ms` until
    // page_responds().
    void page_hangs(UINT interval_ms);
    void page_responds();
    // The page navigates itself to `uri`, as a click on a link would.
    void page_navigates(const std::wstring& uri);
    // The page asks for a permission (true when the host denied it), or starts a download (true
    // when the host cancelled it).
    bool permission_requested(const std::wstring& uri);
    bool download_starting(const std::wstring& uri);
    // The page calls alert, confirm, prompt or leave-page; the record fills in as the host acts.
    std::shared_ptr<DialogRecord> script_dialog_opening(webview2::ScriptDialogKind kind,
                                                        const std::wstring& message);

    // The runtime's objects, for their reference counts.
    FakeEnvironment& environment() const { return *environment_.get(); }
    FakeController& controller() const { return *controller_.get(); }
    FakeWebView& webview() const { return *webview_.get(); }
    FakeSettings& settings() const { return *settings_.get(); }
    // The references the host still holds on the runtime's objects, all together.
    ULONG host_references() const;

    // Used by the fake objects.
    // Records the call and gives what it returns: a failure set in `failing`, or, once the
    // controller is closed, the runtime's refusal of every call on the view.
    HRESULT call(const std::string& name, const std::string& arguments = {});
    // The view navigates to `uri` the way the runtime does, from the message loop.
    void navigate_later(const std::wstring& uri);
    Creation next_controller_creation();
    bool closed = false;
    void keep(IUnknown* handler);
    void post(std::function<void()> task);
    template <class Handler, class Object>
    void complete(const Creation& creation, Handler* handler, Object* object) {
        if (creation.completion == Completion::never || handler == nullptr) return;
        auto finish = [handler = ComRef<Handler>::share(handler), code = creation.error_code,
                       result = creation.delivers_object
                                    ? ComRef<Object>::share(object)
                                    : ComRef<Object>()] { handler->Invoke(code, result.get()); };
        if (creation.completion == Completion::at_once) {
            finish();
        } else {
            post(std::move(finish));
        }
    }

  private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept;

    void navigate_now(const std::wstring& uri);

    HWND window_ = nullptr;
    std::deque<std::function<void()>> tasks_;
    UINT_PTR hang_timer_ = 0;
    ComRef<FakeEnvironment> environment_;
    ComRef<FakeController> controller_;
    ComRef<FakeWebView> webview_;
    ComRef<FakeSettings> settings_;
};

class FakeEnvironment final : public ComObject<webview2::ICoreWebView2Environment> {
  public:
    explicit FakeEnvironment(FakeRuntime& runtime);

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent,
        webview2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              webview2::ICoreWebView2WebResourceResponse** out) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown*,
                                                             EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        return E_NOTIMPL;
    }

  private:
    FakeRuntime& runtime_;
};

// Like the runtime's, the controller has a child window in its parent; when the parent is
// destroyed before Close, the controller closes itself and records "(closed with its window)".
class FakeController final : public ComObject<webview2::ICoreWebView2Controller2> {
  public:
    explicit FakeController(FakeRuntime& runtime);
    ~FakeController() override;

    // A creation for `parent`, completed by finish() or, if the parent goes first, at once with
    // E_ABORT.
    void attach(HWND parent,
                webview2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
    void finish(HRESULT code, bool delivers_object);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(webview2::Color*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(webview2::Color color) override;

    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(webview2::MoveFocusReason reason) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(webview2::ICoreWebView2** out) override;

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown*,
                                                        EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }

  private:
    static LRESULT CALLBACK child_proc(HWND hwnd, UINT message, WPARAM wparam,
                                       LPARAM lparam) noexcept;
    void closed_with_window();

    FakeRuntime& runtime_;
    HWND child_ = nullptr;
    ComRef<webview2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> creating_;
};

class FakeWebView final : public ComObject<webview2::ICoreWebView2_4> {
  public:
    explicit FakeWebView(FakeRuntime& runtime);

    // What the host registered; Controller::Close lets go of all of it, as the runtime does.
    ComRef<webview2::ICoreWebView2NavigationStartingEventHandler> navigation_starting;
    ComRef<webview2::ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
    ComRef<webview2::ICoreWebView2WebMessageReceivedEventHandler> web_message_received;
    ComRef<webview2::ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested;
    ComRef<webview2::ICoreWebView2WindowCloseRequestedEventHandler> window_close_requested;
    ComRef<webview2::ICoreWebView2ProcessFailedEventHandler> process_failed;
    ComRef<webview2::ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_opening;
    ComRef<webview2::ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
    ComRef<webview2::ICoreWebView2PermissionRequestedEventHandler> permission_requested;
    ComRef<webview2::ICoreWebView2DownloadStartingEventHandler> download_starting;
    std::wstring filter;  // the resource filter the host added, without its final '*'
    void release_handlers();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;

    HRESULT STDMETHODCALLTYPE get_Settings(webview2::ICoreWebView2Settings** out) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE
    add_NavigationStarting(webview2::ICoreWebView2NavigationStartingEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        webview2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)
        override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(webview2::ICoreWebView2WebMessageReceivedEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    add_NewWindowRequested(webview2::ICoreWebView2NewWindowRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    add_WebResourceRequested(webview2::ICoreWebView2WebResourceRequestedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, webview2::WebResourceContext context) override;
    HRESULT STDMETHODCALLTYPE
    add_WindowCloseRequested(webview2::ICoreWebView2WindowCloseRequestedEventHandler* handler,
                             EventRegistrationToken* token) override;

    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    add_NavigationCompleted(webview2::ICoreWebView2NavigationCompletedEventHandler* handler,
                            EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(IUnknown*,
                                                          EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown*,
                                                           EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    add_ScriptDialogOpening(webview2::ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                            EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    add_PermissionRequested(webview2::ICoreWebView2PermissionRequestedEventHandler* handler,
                            EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    add_ProcessFailed(webview2::ICoreWebView2ProcessFailedEventHandler* handler,
                      EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR, webview2::ICoreWebView2ExecuteScriptCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CapturePreview(webview2::CapturePreviewImageFormat, IStream*,
                                             IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, IUnknown**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown*,
                                                       EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    add_ContainsFullScreenElementChanged(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    RemoveWebResourceRequestedFilter(LPCWSTR, webview2::WebResourceContext) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    // ICoreWebView2_2 to _4: only DownloadStarting is used.
    HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(IUnknown*,
                                                              EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    NavigateWithWebResourceRequest(webview2::ICoreWebView2WebResourceRequest*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_CookieManager(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Environment(webview2::ICoreWebView2Environment**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TrySuspend(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR,
                                                                std::int32_t) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_FrameCreated(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    add_DownloadStarting(webview2::ICoreWebView2DownloadStartingEventHandler* handler,
                         EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken) override {
        return E_NOTIMPL;
    }

  private:
    // Records the registration and keeps the handler, unless the runtime is told to fail it.
    template <class Handler>
    HRESULT add(const char* name, ComRef<Handler>& slot, Handler* handler,
                EventRegistrationToken* token);

    FakeRuntime& runtime_;
    INT64 next_token_ = 1;
};

class FakeSettings final : public ComObject<webview2::ICoreWebView2Settings6> {
  public:
    explicit FakeSettings(FakeRuntime& runtime);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override {
        return put("AreBrowserAcceleratorKeysEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) override {
        return get("AreBrowserAcceleratorKeysEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* value) override {
        return get("IsPasswordAutosaveEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) override {
        return put("IsPasswordAutosaveEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* value) override {
        return get("IsGeneralAutofillEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) override {
        return put("IsGeneralAutofillEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* value) override {
        return get("IsPinchZoomEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) override {
        return put("IsPinchZoomEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* value) override {
        return get("IsSwipeNavigationEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) override {
        return put("IsSwipeNavigationEnabled", value);
    }

    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override {
        return put("IsScriptEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override {
        return put("IsWebMessageEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override {
        return put("AreDefaultScriptDialogsEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override {
        return put("IsStatusBarEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override {
        return put("AreDevToolsEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override {
        return put("AreDefaultContextMenusEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override {
        return put("AreHostObjectsAllowed", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override {
        return put("IsZoomControlEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) override {
        return put("IsBuiltInErrorPageEnabled", value);
    }

    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) override {
        return get("IsScriptEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) override {
        return get("IsWebMessageEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) override {
        return get("AreDefaultScriptDialogsEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) override {
        return get("IsStatusBarEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) override {
        return get("AreDevToolsEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) override {
        return get("AreDefaultContextMenusEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) override {
        return get("AreHostObjectsAllowed", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) override {
        return get("IsZoomControlEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) override {
        return get("IsBuiltInErrorPageEnabled", value);
    }

    // Every setting starts TRUE, as in the runtime.
    bool value(const std::string& name) const;

  private:
    HRESULT put(const std::string& name, BOOL value);
    HRESULT get(const std::string& name, BOOL* value) const;

    FakeRuntime& runtime_;
    std::map<std::string, BOOL> values_;
};

}  // namespace corvane::testing
