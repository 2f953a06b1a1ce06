#include "windows/fake_webview2_runtime.hpp"

#include <gtest/gtest.h>

#include <objbase.h>

#include <cstring>
#include <thread>
#include <utility>

#include "platform/win32/win32_text.hpp"

namespace corvane::testing {
namespace {

using namespace corvane::webview2;

constexpr UINT RUN_TASK = WM_APP + 7;
constexpr wchar_t RUNTIME_CLASS[] = L"CorvaneFakeWebViewRuntime";
constexpr wchar_t CHILD_CLASS[] = L"CorvaneFakeWebViewChild";

FakeRuntime* current_runtime = nullptr;

// An out string as the runtime hands it over: the caller frees it with CoTaskMemFree.
LPWSTR co_task_copy(const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

std::string narrow(LPCWSTR text) {
    return text == nullptr ? std::string("(null)") : to_utf8(text);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const std::size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The runtime reads a response once the handler has returned, on a thread of its own, from where
// the stream stands: it does not rewind it.
std::string read_stream(IStream* stream) {
    std::string content;
    if (stream == nullptr) return content;
    std::thread reader([stream, &content] {
        char buffer[4096];
        for (;;) {
            ULONG read = 0;
            const HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
            content.append(buffer, read);
            if (FAILED(hr) || read == 0) break;
        }
    });
    reader.join();
    return content;
}

HRESULT STDMETHODCALLTYPE
create_environment(PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*,
                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    FakeRuntime& runtime = *current_runtime;
    runtime.call("CreateCoreWebView2EnvironmentWithOptions");
    runtime.browser_folder =
        browser_folder ? std::optional<std::wstring>(browser_folder) : std::nullopt;
    runtime.user_data_folder = user_data_folder ? user_data_folder : L"";
    wchar_t colour[64] = {};
    const DWORD length = GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", colour, 64);
    runtime.background_variable =
        length > 0 && length < 64 ? std::optional<std::wstring>(colour) : std::nullopt;
    runtime.keep(handler);
    runtime.complete(runtime.environment_creation, handler, &runtime.environment());
    return runtime.environment_creation.returned;
}

class NavigationStartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
  public:
    explicit NavigationStartingArgs(std::wstring uri)
        : ComObject(IID_NavigationStartingEventArgs), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_task_copy(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        *value = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        *cancel = cancel_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        *id = 1;
        return S_OK;
    }
    bool cancelled() const { return cancel_ != FALSE; }

  private:
    std::wstring uri_;
    BOOL cancel_ = FALSE;
};

class NewWindowRequestedArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
  public:
    explicit NewWindowRequestedArgs(std::wstring uri)
        : ComObject(IID_NewWindowRequestedEventArgs), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_task_copy(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        *value = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(IUnknown**) override { return E_NOTIMPL; }
    bool handled() const { return handled_ != FALSE; }

  private:
    std::wstring uri_;
    BOOL handled_ = FALSE;
};

class WebMessageReceivedArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    WebMessageReceivedArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text)
        : ComObject(IID_WebMessageReceivedEventArgs),
          source_(std::move(source)),
          json_(std::move(json)),
          text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        *source = co_task_copy(source_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        *json = co_task_copy(json_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        if (!text_) {
            *text = nullptr;
            return E_INVALIDARG;
        }
        *text = co_task_copy(*text_);
        return S_OK;
    }

  private:
    std::wstring source_;
    std::wstring json_;
    std::optional<std::wstring> text_;
};

class WebResourceRequest final : public ComObject<ICoreWebView2WebResourceRequest> {
  public:
    explicit WebResourceRequest(std::wstring uri)
        : ComObject(IID_WebResourceRequest), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_task_copy(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        *method = co_task_copy(L"GET");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        *content = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(IUnknown**) override { return E_NOTIMPL; }

  private:
    std::wstring uri_;
};

class WebResourceResponse final : public ComObject<ICoreWebView2WebResourceResponse> {
  public:
    WebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers)
        : ComObject(IID_WebResourceResponse),
          content_(ComRef<IStream>::share(content)),
          status_(status),
          reason_(narrow(reason)),
          headers_(narrow(headers)) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        *content = content_.get();
        if (*content) (*content)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        *reason = co_task_copy(to_utf16(reason_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }

    ResourceAnswer answer() const {
        return ResourceAnswer{true, status_, reason_, split_lines(headers_),
                              read_stream(content_.get())};
    }

  private:
    ComRef<IStream> content_;
    int status_;
    std::string reason_;
    std::string headers_;
};

class WebResourceRequestedArgs final
    : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    explicit WebResourceRequestedArgs(std::wstring uri)
        : ComObject(IID_WebResourceRequestedEventArgs),
          request_(new WebResourceRequest(std::move(uri))) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        request_->AddRef();
        *request = request_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
        *response = response_.get();
        if (*response) (*response)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        // Only our own response objects can be read back.
        response_ = ComRef<WebResourceResponse>::share(static_cast<WebResourceResponse*>(response));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext* context) override {
        *context = 1;  // DOCUMENT
        return S_OK;
    }
    ResourceAnswer answer() const { return response_ ? response_->answer() : ResourceAnswer{}; }

  private:
    ComRef<WebResourceRequest> request_;
    ComRef<WebResourceResponse> response_;
};

class Deferral final : public ComObject<ICoreWebView2Deferral> {
  public:
    explicit Deferral(std::shared_ptr<DialogRecord> record)
        : ComObject(IID_Deferral), record_(std::move(record)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        if (record_->completed) return E_UNEXPECTED;
        record_->completed = true;
        return S_OK;
    }

  private:
    std::shared_ptr<DialogRecord> record_;
};

class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
  public:
    explicit ProcessFailedArgs(ProcessFailedKind kind)
        : ComObject(IID_ProcessFailedEventArgs), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) override {
        *kind = kind_;
        return S_OK;
    }

  private:
    ProcessFailedKind kind_;
};

// Without a deferral the runtime reads the answer when the handler returns; with one, when the
// deferral is completed: Accept after that changes nothing.
class ScriptDialogArgs final : public ComObject<ICoreWebView2ScriptDialogOpeningEventArgs> {
  public:
    ScriptDialogArgs(ScriptDialogKind kind, std::wstring message,
                     std::shared_ptr<DialogRecord> record)
        : ComObject(IID_ScriptDialogOpeningEventArgs),
          kind_(kind),
          message_(std::move(message)),
          record_(std::move(record)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_task_copy(L"https://corvane-app.example/index.html");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Kind(ScriptDialogKind* kind) override {
        *kind = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override {
        *message = co_task_copy(message_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Accept() override {
        if (!record_->completed) record_->accepted = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override {
        *text = co_task_copy(L"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override {
        *text = co_task_copy(L"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        record_->deferral_taken = true;
        *deferral = new Deferral(record_);
        return S_OK;
    }

  private:
    ScriptDialogKind kind_;
    std::wstring message_;
    std::shared_ptr<DialogRecord> record_;
};

class NavigationCompletedArgs final : public ComObject<ICoreWebView2NavigationCompletedEventArgs> {
  public:
    explicit NavigationCompletedArgs(bool success)
        : ComObject(IID_NavigationCompletedEventArgs), success_(success) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
        *success = success_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(WebErrorStatus* status) override {
        *status = success_ ? 0 : 16;  // UNKNOWN, or UNEXPECTED_ERROR
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        *id = 1;
        return S_OK;
    }

  private:
    bool success_;
};

class PermissionRequestedArgs final : public ComObject<ICoreWebView2PermissionRequestedEventArgs> {
  public:
    explicit PermissionRequestedArgs(std::wstring uri)
        : ComObject(IID_PermissionRequestedEventArgs), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_task_copy(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(PermissionKind* kind) override {
        *kind = 3;  // GEOLOCATION
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        *value = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_State(PermissionState* state) override {
        *state = state_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_State(PermissionState state) override {
        state_ = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    bool denied() const { return state_ == PERMISSION_STATE_DENY; }

  private:
    std::wstring uri_;
    PermissionState state_ = 0;  // DEFAULT: the runtime would ask the user
};

class DownloadStartingArgs final : public ComObject<ICoreWebView2DownloadStartingEventArgs> {
  public:
    DownloadStartingArgs() : ComObject(IID_DownloadStartingEventArgs) {}
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        *cancel = cancel_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        *path = co_task_copy(L"C:\\Users\\user\\Downloads\\file");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    bool cancelled() const { return cancel_ != FALSE; }

  private:
    BOOL cancel_ = FALSE;
    BOOL handled_ = FALSE;
};

}  // namespace

// --- FakeRuntime

FakeRuntime::FakeRuntime()
    : environment_(new FakeEnvironment(*this)),
      controller_(new FakeController(*this)),
      webview_(new FakeWebView(*this)),
      settings_(new FakeSettings(*this)) {
    static const ATOM registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &FakeRuntime::window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = RUNTIME_CLASS;
        return RegisterClassExW(&wc);
    }();
    (void)registered;
    window_ = CreateWindowExW(0, RUNTIME_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    current_runtime = this;
}

FakeRuntime::~FakeRuntime() {
    current_runtime = nullptr;
    page_responds();
    if (window_) DestroyWindow(window_);
}

CreateEnvironmentWithOptionsFn FakeRuntime::entry_point() {
    return &create_environment;
}

LRESULT CALLBACK FakeRuntime::window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept {
    auto* self = reinterpret_cast<FakeRuntime*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == RUN_TASK) {
        if (self != nullptr && !self->tasks_.empty()) {
            auto task = std::move(self->tasks_.front());
            self->tasks_.pop_front();
            task();
        }
        return 0;
    }
    if (message == WM_TIMER && self != nullptr && self->hang_timer_ != 0) {
        // Reported whether or not anyone still listens.
        ++self->unresponsive_reports;
        if (auto handler = self->webview_->process_failed) {
            ComRef<ProcessFailedArgs> args(
                new ProcessFailedArgs(PROCESS_FAILED_RENDER_UNRESPONSIVE));
            handler->Invoke(self->webview_.get(), args.get());
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void FakeRuntime::post(std::function<void()> task) {
    tasks_.push_back(std::move(task));
    PostMessageW(window_, RUN_TASK, 0, 0);
}

HRESULT FakeRuntime::call(const std::string& name, const std::string& arguments) {
    calls.push_back(arguments.empty() ? name : name + " " + arguments);
    const auto failure = failing.find(name);
    if (failure != failing.end()) return failure->second;
    // Environment calls go on working; the view's do not once it is closed.
    if (closed && name.rfind("Create", 0) != 0) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    return S_OK;
}

Creation FakeRuntime::next_controller_creation() {
    if (controller_creations.empty()) return controller_creation;
    Creation next = controller_creations.front();
    controller_creations.pop_front();
    return next;
}

void FakeRuntime::navigate_later(const std::wstring& uri) {
    post([this, uri] { navigate_now(uri); });
}

void FakeRuntime::navigate_now(const std::wstring& uri) {
    if (closed) return;
    FakeWebView& view = *webview_.get();
    bool loaded = false;
    if (view.navigation_starting && navigation_starting(uri)) {
        calls.push_back("(navigation cancelled)");
    } else if (!view.filter.empty() && uri.rfind(view.filter, 0) == 0 &&
               view.web_resource_requested) {
        const ResourceAnswer answer = web_resource_requested(uri);
        loaded = pages_load && answer.answered && answer.status == 200;
    }
    // Nothing outside the filter can be reached here: such a navigation fails.
    if (loaded) document = uri;
    calls.push_back("(navigation completed " + narrow(uri.c_str()) + (loaded ? " 1)" : " 0)"));
    if (auto handler = view.navigation_completed) {
        ComRef<NavigationCompletedArgs> args(new NavigationCompletedArgs(loaded));
        EXPECT_EQ(handler->Invoke(webview_.get(), args.get()), S_OK);
    }
}

void FakeRuntime::page_hangs(UINT interval_ms) {
    page_responds();
    hang_timer_ = SetTimer(window_, 1, interval_ms, nullptr);
}

void FakeRuntime::page_responds() {
    if (hang_timer_ != 0) KillTimer(window_, hang_timer_);
    hang_timer_ = 0;
}

void FakeRuntime::page_navigates(const std::wstring& uri) {
    navigate_now(uri);
}

bool FakeRuntime::permission_requested(const std::wstring& uri) {
    auto handler = webview_->permission_requested;
    if (!handler) {
        ADD_FAILURE() << "no permission handler is registered";
        return false;
    }
    ComRef<PermissionRequestedArgs> args(new PermissionRequestedArgs(uri));
    EXPECT_EQ(handler->Invoke(webview_.get(), args.get()), S_OK);
    return args->denied();
}

bool FakeRuntime::download_starting(const std::wstring&) {
    auto handler = webview_->download_starting;
    if (!handler) {
        ADD_FAILURE() << "no download handler is registered";
        return false;
    }
    ComRef<DownloadStartingArgs> args(new DownloadStartingArgs());
    EXPECT_EQ(handler->Invoke(webview_.get(), args.get()), S_OK);
    return args->cancelled();
}

void FakeRuntime::keep(IUnknown* handler) {
    if (handler != nullptr) handed_over.push_back(ComRef<IUnknown>::share(handler));
}

std::vector<ULONG> FakeRuntime::release_handed_over() {
    std::vector<ULONG> left;
    for (auto& handler : handed_over) {
        IUnknown* object = handler.get();
        object->AddRef();
        handler = {};
        left.push_back(object->Release());
    }
    handed_over.clear();
    return left;
}

bool FakeRuntime::called(const std::string& call) const {
    for (const auto& made : calls) {
        if (made == call) return true;
    }
    return false;
}

int FakeRuntime::position(const std::string& prefix) const {
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::string> FakeRuntime::calls_starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& made : calls) {
        if (made.rfind(prefix, 0) == 0) found.push_back(made);
    }
    return found;
}

ULONG FakeRuntime::host_references() const {
    // The runtime itself holds one reference on each.
    return environment_->references() + controller_->references() + webview_->references() +
           settings_->references() - 4;
}

bool FakeRuntime::navigation_starting(const std::wstring& uri,
                                      ICoreWebView2NavigationStartingEventHandler* handler) {
    if (handler == nullptr) handler = webview_->navigation_starting.get();
    if (handler == nullptr) {
        ADD_FAILURE() << "no navigation handler is registered";
        return false;
    }
    ComRef<NavigationStartingArgs> args(new NavigationStartingArgs(uri));
    EXPECT_EQ(handler->Invoke(webview_.get(), args.get()), S_OK);
    return args->cancelled();
}

bool FakeRuntime::new_window_requested(const std::wstring& uri,
                                       ICoreWebView2NewWindowRequestedEventHandler* handler) {
    if (handler == nullptr) handler = webview_->new_window_requested.get();
    if (handler == nullptr) {
        ADD_FAILURE() << "no new window handler is registered";
        return false;
    }
    ComRef<NewWindowRequestedArgs> args(new NewWindowRequestedArgs(uri));
    EXPECT_EQ(handler->Invoke(webview_.get(), args.get()), S_OK);
    return args->handled();
}

void FakeRuntime::web_message_received(const std::wstring& source, const std::wstring& json,
                                       const std::optional<std::wstring>& text,
                                       ICoreWebView2WebMessageReceivedEventHandler* handler) {
    if (handler == nullptr) handler = webview_->web_message_received.get();
    if (handler == nullptr) {
        ADD_FAILURE() << "no web message handler is registered";
        return;
    }
    if (source != document) {
        ADD_FAILURE() << "the runtime raises WebMessageReceived only for the top-level document ("
                      << narrow(document.c_str()) << "), not " << narrow(source.c_str());
    }
    ComRef<WebMessageReceivedArgs> args(new WebMessageReceivedArgs(source, json, text));
    EXPECT_EQ(handler->Invoke(webview_.get(), args.get()), S_OK);
}

ResourceAnswer FakeRuntime::web_resource_requested(
    const std::wstring& uri, ICoreWebView2WebResourceRequestedEventHandler* handler) {
    if (handler == nullptr) handler = webview_->web_resource_requested.get();
    if (handler == nullptr) {
        ADD_FAILURE() << "no resource handler is registered";
        return {};
    }
    ComRef<WebResourceRequestedArgs> args(new WebResourceRequestedArgs(uri));
    EXPECT_EQ(handler->Invoke(webview_.get(), args.get()), S_OK);
    return args->answer();
}

void FakeRuntime::process_failed(ProcessFailedKind kind) {
    auto* handler = webview_->process_failed.get();
    if (handler == nullptr) {
        ADD_FAILURE() << "no process failure handler is registered";
        return;
    }
    ComRef<ProcessFailedArgs> args(new ProcessFailedArgs(kind));
    EXPECT_EQ(handler->Invoke(webview_.get(), args.get()), S_OK);
}

std::shared_ptr<DialogRecord> FakeRuntime::script_dialog_opening(ScriptDialogKind kind,
                                                                 const std::wstring& message) {
    auto record = std::make_shared<DialogRecord>();
    if (settings_->value("AreDefaultScriptDialogsEnabled")) {
        // The runtime shows its own dialog and tells the host nothing.
        calls.push_back("(default dialog)");
        record->completed = true;
        return record;
    }
    auto* handler = webview_->script_dialog_opening.get();
    if (handler == nullptr) {
        ADD_FAILURE() << "no script dialog handler is registered";
        return record;
    }
    ComRef<ScriptDialogArgs> args(new ScriptDialogArgs(kind, message, record));
    EXPECT_EQ(handler->Invoke(webview_.get(), args.get()), S_OK);
    if (!record->deferral_taken) record->completed = true;  // answered when the handler returned
    return record;
}

void FakeRuntime::window_close_requested(ICoreWebView2WindowCloseRequestedEventHandler* handler) {
    if (handler == nullptr) handler = webview_->window_close_requested.get();
    if (handler == nullptr) {
        ADD_FAILURE() << "no window close handler is registered";
        return;
    }
    EXPECT_EQ(handler->Invoke(webview_.get(), nullptr), S_OK);
}

// --- FakeEnvironment

FakeEnvironment::FakeEnvironment(FakeRuntime& runtime)
    : ComObject(IID_ICoreWebView2Environment), runtime_(runtime) {}

HRESULT FakeEnvironment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    runtime_.call("CreateCoreWebView2Controller");
    runtime_.controller_parent = parent;
    const Creation creation = runtime_.next_controller_creation();
    FakeController& controller = runtime_.controller();
    runtime_.keep(handler);
    // A creation refused outright is never answered.
    const bool answered = creation.completion != Completion::never || SUCCEEDED(creation.returned);
    controller.attach(parent, answered ? handler : nullptr);
    const auto finish = [&controller, code = creation.error_code,
                         object = creation.delivers_object] { controller.finish(code, object); };
    if (creation.completion == Completion::at_once) {
        finish();
    } else if (creation.completion == Completion::posted) {
        runtime_.post(finish);
    }
    return creation.returned;
}

HRESULT FakeEnvironment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                   LPCWSTR headers,
                                                   ICoreWebView2WebResourceResponse** out) {
    const HRESULT result = runtime_.call("CreateWebResourceResponse", std::to_string(status));
    if (FAILED(result)) return result;
    *out = new WebResourceResponse(content, status, reason, headers);
    return S_OK;
}

// --- FakeController

FakeController::FakeController(FakeRuntime& runtime)
    : ComObject(IID_ICoreWebView2Controller), runtime_(runtime) {}

FakeController::~FakeController() {
    if (child_ != nullptr) {
        SetWindowLongPtrW(child_, GWLP_USERDATA, 0);
        DestroyWindow(child_);
    }
}

void FakeController::attach(HWND parent,
                            ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    static const ATOM registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &FakeController::child_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = CHILD_CLASS;
        return RegisterClassExW(&wc);
    }();
    (void)registered;
    // A new view: the runtime's object is used afresh for each creation.
    runtime_.closed = false;
    if (child_ != nullptr) {
        HWND old = std::exchange(child_, nullptr);
        SetWindowLongPtrW(old, GWLP_USERDATA, 0);
        DestroyWindow(old);
    }
    creating_ = ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    if (parent == nullptr || !IsWindow(parent)) return;
    child_ = CreateWindowExW(0, CHILD_CLASS, L"", WS_CHILD, 0, 0, 0, 0, parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (child_) SetWindowLongPtrW(child_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void FakeController::finish(HRESULT code, bool delivers_object) {
    auto handler = std::exchange(creating_, {});
    if (!handler) return;  // already completed, with E_ABORT
    handler->Invoke(code, delivers_object ? static_cast<ICoreWebView2Controller*>(this) : nullptr);
}

LRESULT CALLBACK FakeController::child_proc(HWND hwnd, UINT message, WPARAM wparam,
                                            LPARAM lparam) noexcept {
    if (message == WM_DESTROY) {
        auto* self = reinterpret_cast<FakeController*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self != nullptr) {
            self->child_ = nullptr;
            if (auto creating = std::exchange(self->creating_, {})) {
                // The parent went during creation: the runtime completes it there and then.
                self->runtime_.calls.push_back("(creation aborted)");
                creating->Invoke(E_ABORT, nullptr);
            } else {
                self->closed_with_window();
            }
        }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void FakeController::closed_with_window() {
    if (runtime_.closed) return;
    runtime_.closed = true;
    runtime_.calls.push_back("(closed with its window)");
    runtime_.webview().release_handlers();
}

HRESULT FakeController::QueryInterface(REFIID riid, void** out) {
    if (out != nullptr && IsEqualIID(riid, IID_ICoreWebView2Controller2)) {
        if (!runtime_.has_controller2) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<ICoreWebView2Controller2*>(this);
        return S_OK;
    }
    return ComObject::QueryInterface(riid, out);
}

HRESULT FakeController::NotifyParentWindowPositionChanged() {
    return runtime_.call("NotifyParentWindowPositionChanged");
}

HRESULT FakeController::put_DefaultBackgroundColor(Color color) {
    return runtime_.call("put_DefaultBackgroundColor",
                         std::to_string(color.A) + "," + std::to_string(color.R) + "," +
                             std::to_string(color.G) + "," + std::to_string(color.B));
}

HRESULT FakeController::put_IsVisible(BOOL visible) {
    return runtime_.call("put_IsVisible", std::to_string(visible));
}

HRESULT FakeController::put_Bounds(RECT bounds) {
    return runtime_.call("put_Bounds",
                         std::to_string(bounds.left) + "," + std::to_string(bounds.top) + "," +
                             std::to_string(bounds.right) + "," + std::to_string(bounds.bottom));
}

HRESULT FakeController::MoveFocus(MoveFocusReason reason) {
    return runtime_.call("MoveFocus", std::to_string(reason));
}

HRESULT FakeController::Close() {
    const HRESULT result = runtime_.call("Close");
    runtime_.closed = true;
    if (child_ != nullptr) {
        HWND child = std::exchange(child_, nullptr);
        SetWindowLongPtrW(child, GWLP_USERDATA, 0);
        DestroyWindow(child);
    }
    runtime_.webview().release_handlers();
    return result;
}

HRESULT FakeController::get_CoreWebView2(ICoreWebView2** out) {
    const HRESULT result = runtime_.call("get_CoreWebView2");
    if (FAILED(result)) return result;
    runtime_.webview().AddRef();
    *out = &runtime_.webview();
    return S_OK;
}

// --- FakeWebView

FakeWebView::FakeWebView(FakeRuntime& runtime) : ComObject(IID_ICoreWebView2), runtime_(runtime) {}

void FakeWebView::release_handlers() {
    navigation_starting = {};
    new_window_requested = {};
    web_message_received = {};
    web_resource_requested = {};
    window_close_requested = {};
    process_failed = {};
    script_dialog_opening = {};
    navigation_completed = {};
    permission_requested = {};
    download_starting = {};
}

HRESULT FakeWebView::QueryInterface(REFIID riid, void** out) {
    if (out != nullptr &&
        (IsEqualIID(riid, IID_ICoreWebView2_2) || IsEqualIID(riid, IID_ICoreWebView2_3) ||
         IsEqualIID(riid, IID_ICoreWebView2_4))) {
        if (!runtime_.has_webview4) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<ICoreWebView2_4*>(this);
        return S_OK;
    }
    return ComObject::QueryInterface(riid, out);
}

HRESULT FakeWebView::add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                             EventRegistrationToken* token) {
    return add("add_NavigationCompleted", navigation_completed, handler, token);
}

HRESULT FakeWebView::add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                             EventRegistrationToken* token) {
    return add("add_PermissionRequested", permission_requested, handler, token);
}

HRESULT FakeWebView::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                          EventRegistrationToken* token) {
    return add("add_DownloadStarting", download_starting, handler, token);
}

template <class Handler>
HRESULT FakeWebView::add(const char* name, ComRef<Handler>& slot, Handler* handler,
                         EventRegistrationToken* token) {
    const HRESULT result = runtime_.call(name);
    if (FAILED(result)) return result;
    if (handler == nullptr || token == nullptr) return E_POINTER;
    runtime_.keep(handler);
    slot = ComRef<Handler>::share(handler);
    token->value = next_token_++;
    return S_OK;
}

HRESULT FakeWebView::get_Settings(ICoreWebView2Settings** out) {
    const HRESULT result = runtime_.call("get_Settings");
    if (FAILED(result)) return result;
    runtime_.settings().AddRef();
    *out = &runtime_.settings();
    return S_OK;
}

HRESULT FakeWebView::Navigate(LPCWSTR uri) {
    const HRESULT result = runtime_.call("Navigate", narrow(uri));
    if (SUCCEEDED(result) && uri != nullptr) runtime_.navigate_later(uri);
    return result;
}

HRESULT FakeWebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                            EventRegistrationToken* token) {
    return add("add_NavigationStarting", navigation_starting, handler, token);
}

HRESULT FakeWebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    const HRESULT result = runtime_.call("AddScriptToExecuteOnDocumentCreated");
    if (FAILED(result)) return result;
    runtime_.document_script = narrow(script);
    runtime_.keep(handler);
    if (runtime_.fails_during_creation) {
        runtime_.post([this, kind = *runtime_.fails_during_creation] {
            if (process_failed) {
                ComRef<ProcessFailedArgs> args(new ProcessFailedArgs(kind));
                process_failed->Invoke(this, args.get());
            }
        });
    }
    if (handler != nullptr) {
        auto done = ComRef<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(
            handler);
        // As the runtime does, the answer comes later than the call.
        runtime_.post([this, done] {
            runtime_.calls.push_back("(script added)");
            const HRESULT error = runtime_.script_added_error;
            done->Invoke(error, SUCCEEDED(error) ? L"script-1" : nullptr);
        });
    }
    return S_OK;
}

HRESULT FakeWebView::Reload() {
    const HRESULT result = runtime_.call("Reload");
    if (SUCCEEDED(result) && !runtime_.document.empty()) runtime_.navigate_later(runtime_.document);
    return result;
}

HRESULT FakeWebView::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                       EventRegistrationToken* token) {
    return add("add_ProcessFailed", process_failed, handler, token);
}

HRESULT FakeWebView::add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                             EventRegistrationToken* token) {
    return add("add_ScriptDialogOpening", script_dialog_opening, handler, token);
}

HRESULT FakeWebView::PostWebMessageAsJson(LPCWSTR json) {
    return runtime_.call("PostWebMessageAsJson", narrow(json));
}

HRESULT FakeWebView::PostWebMessageAsString(LPCWSTR text) {
    return runtime_.call("PostWebMessageAsString", narrow(text));
}

HRESULT FakeWebView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                            EventRegistrationToken* token) {
    return add("add_WebMessageReceived", web_message_received, handler, token);
}

HRESULT FakeWebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                            EventRegistrationToken* token) {
    return add("add_NewWindowRequested", new_window_requested, handler, token);
}

HRESULT FakeWebView::add_WebResourceRequested(
    ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) {
    return add("add_WebResourceRequested", web_resource_requested, handler, token);
}

HRESULT FakeWebView::AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) {
    const HRESULT result =
        runtime_.call("AddWebResourceRequestedFilter", narrow(uri) + " " + std::to_string(context));
    if (SUCCEEDED(result) && uri != nullptr) {
        filter = uri;
        if (!filter.empty() && filter.back() == L'*') filter.pop_back();
    }
    return result;
}

HRESULT FakeWebView::add_WindowCloseRequested(
    ICoreWebView2WindowCloseRequestedEventHandler* handler, EventRegistrationToken* token) {
    return add("add_WindowCloseRequested", window_close_requested, handler, token);
}

// --- FakeSettings

FakeSettings::FakeSettings(FakeRuntime& runtime)
    : ComObject(IID_ICoreWebView2Settings), runtime_(runtime) {}

HRESULT FakeSettings::QueryInterface(REFIID riid, void** out) {
    const GUID* newer[] = {&IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                           &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5,
                           &IID_ICoreWebView2Settings6};
    for (int version = 2; version <= 6; ++version) {
        if (out == nullptr || !IsEqualIID(riid, *newer[version - 2])) continue;
        if (version > runtime_.newest_settings) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<ICoreWebView2Settings6*>(this);
        return S_OK;
    }
    return ComObject::QueryInterface(riid, out);
}

HRESULT FakeSettings::put(const std::string& name, BOOL value) {
    const HRESULT result = runtime_.call("put_" + name, std::to_string(value));
    if (SUCCEEDED(result)) values_[name] = value;
    return result;
}

HRESULT FakeSettings::get(const std::string& name, BOOL* value) const {
    if (value == nullptr) return E_POINTER;
    *value = this->value(name) ? TRUE : FALSE;
    return S_OK;
}

bool FakeSettings::value(const std::string& name) const {
    const auto found = values_.find(name);
    return found == values_.end() || found->second != FALSE;
}

}  // namespace corvane::testing
