// The WebView2 host of the contact card against a stand-in runtime (fake_webview2_runtime.hpp):
// creation, its failures and its retry, what is set up before the first navigation, the answers of
// the own origin, the navigation guard, page messages, the page closing its window, a page whose
// process fails or hangs, and closing the host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/diagnostics.hpp"
#include "platform/win32/card_window.hpp"
#include "platform/win32/page_health.hpp"
#include "platform/win32/webview2_host.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/window_registry.hpp"
#include "windows/fake_webview2_runtime.hpp"

namespace corvane::testing {
namespace {

using shell::win32::CardWebView;
using shell::win32::CardWebViewEvents;
using shell::win32::EXITS_TOLERATED;
using shell::win32::PageAction;
using shell::win32::PageDialog;
using shell::win32::PageHealth;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace corvane::webview2;

const std::string START_URL = "https://corvane-app.example/index.html";
const std::string INDEX_HTML = "<!doctype html><title>Contact</title>";
// Binary content: the answer must carry every byte, the zero ones too.
const std::string LOGO_PNG("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

void run_message_loop() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A card window's web view on the stand-in runtime, with the card's side of the events recorded.
class Host {
  public:
    Host() {
        parent = CreateWindowExW(0, L"STATIC", L"card", WS_OVERLAPPEDWINDOW, 0, 0, 480, 360,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(parent, nullptr);
    }
    ~Host() {
        card.reset();
        run_message_loop();
        DestroyWindow(parent);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    Result<std::unique_ptr<CardWebView>> create() {
        return shell::win32::create_webview2_with(FakeRuntime::entry_point(), parent, START_URL,
                                                  events());
    }
    // Creates the card and lets the runtime load its page; false (with the failure reported) when
    // that fails.
    bool open() {
        auto made = create();
        if (!made) {
            ADD_FAILURE() << made.error();
            return false;
        }
        card = std::move(made).value();
        run_message_loop();
        return true;
    }

    // Once the runtime lets go of the handler objects the host handed over, nothing holds them.
    void expect_handlers_released() {
        EXPECT_FALSE(runtime.handed_over.empty());
        const auto left = runtime.release_handed_over();
        EXPECT_EQ(left, std::vector<ULONG>(left.size(), 0u));
    }

    FakeRuntime runtime;
    HWND parent = nullptr;
    std::unique_ptr<CardWebView> card;  // after `runtime`: released first

    // The card's side: the real card page, with page files and commands of the test's own.
    std::vector<std::pair<std::string, std::string>> messages;  // (page URL, "command arguments")
    shell::CommandAnswer answer = std::string(R"("Grüße ✓")");
    std::function<void()> while_answering;
    std::vector<std::string> resolved;
    std::vector<std::string> opened;
    int close_requests = 0;
    std::vector<std::string> failures;  // what on_failed was told
    struct Dialog {
        HWND owner;
        PageDialog kind;
        std::string title;
        std::string message;
    };
    std::vector<Dialog> dialogs;
    bool dialog_answer = true;  // the user's choice: OK
    bool dialog_inside_handler = false;

  private:
    CardWebViewEvents events() {
        const auto commands = [this](const shell::CommandCall& call) {
            messages.emplace_back(call.page_url, call.name + " " + call.args_json);
            if (while_answering) while_answering();
            return std::optional<shell::CommandAnswer>(answer);
        };
        const auto files = [this](std::string_view path) -> std::optional<AssetResponse> {
            resolved.emplace_back(path);
            if (path == "/index.html") {
                return AssetResponse{bytes(INDEX_HTML), "text/html; charset=utf-8",
                                     "default-src 'self'"};
            }
            if (path == "/logo.png") return AssetResponse{bytes(LOGO_PNG), "image/png", ""};
            if (path == "/policy-only") return AssetResponse{{}, "", "default-src 'none'"};
            return std::nullopt;
        };
        auto page = CardPage::create("https://corvane-app.example", commands, "about", files);
        EXPECT_TRUE(page.ok());
        CardWebViewEvents events;
        if (page) events.page = std::make_shared<const CardPage>(std::move(page).value());
        events.open_outside = [this](std::string_view url) { opened.emplace_back(url); };
        events.on_close_requested = [this] { ++close_requests; };
        events.on_failed = [this](const std::string& error) { failures.push_back(error); };
        events.dialog_title = "Brevant, LLC";
        events.show_dialog = [this](HWND owner, PageDialog kind, std::string_view title,
                                    std::string_view message) {
            dialogs.push_back({owner, kind, std::string(title), std::string(message)});
            return dialog_answer;
        };
        return events;
    }
};

// --- Creation

class WebViewHostCreation : public ::testing::TestWithParam<Completion> {};

TEST_P(WebViewHostCreation, SetsUpTheViewBeforeTheFirstNavigation) {
    // The runtime reads the page background from the program's environment when it starts.
    SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", nullptr);
    Host host;
    host.runtime.environment_creation.completion = GetParam();
    host.runtime.controller_creation.completion = GetParam();
    ASSERT_TRUE(host.open());
    const FakeRuntime& runtime = host.runtime;

    EXPECT_FALSE(runtime.browser_folder.has_value()) << "the installed runtime is used";
    EXPECT_THAT(to_utf8(runtime.user_data_folder),
                ::testing::EndsWith("\\Brevant\\Corvane\\webview"));
    const DWORD folder = GetFileAttributesW(runtime.user_data_folder.c_str());
    EXPECT_TRUE(folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY) != 0);
    EXPECT_EQ(runtime.controller_parent, host.parent);
    EXPECT_EQ(runtime.background_variable, std::optional<std::wstring>(L"FF0A0A0A"));
    // Only the runtime takes it: nothing the program starts once the card is up inherits it.
    EXPECT_EQ(GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", nullptr, 0), 0u);

    EXPECT_THAT(runtime.calls_starting("Navigate"), ElementsAre("Navigate " + START_URL));
    const int navigate = runtime.position("Navigate");
    for (const std::string setting :
         {"AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "IsStatusBarEnabled",
          "IsZoomControlEnabled", "AreDefaultScriptDialogsEnabled", "AreHostObjectsAllowed"}) {
        SCOPED_TRACE(setting);
        EXPECT_FALSE(runtime.settings().value(setting));
        const int put = runtime.position("put_" + setting + " 0");
        EXPECT_TRUE(put >= 0 && put < navigate);
    }
    EXPECT_TRUE(runtime.settings().value("IsScriptEnabled"));
    EXPECT_TRUE(runtime.settings().value("IsWebMessageEnabled"));

    // Every guard and the page bridge are in place before the page can run anything.
    for (const std::string before_navigation :
         {"AddWebResourceRequestedFilter https://corvane-app.example/* 0",
          "add_WebResourceRequested", "add_NavigationStarting", "add_NewWindowRequested",
          "add_WebMessageReceived", "add_WindowCloseRequested", "add_ProcessFailed",
          "add_ScriptDialogOpening", "add_NavigationCompleted", "add_PermissionRequested",
          "AddScriptToExecuteOnDocumentCreated", "(script added)"}) {
        SCOPED_TRACE(before_navigation);
        const int at = runtime.position(before_navigation);
        EXPECT_TRUE(at >= 0 && at < navigate);
    }
    EXPECT_THAT(runtime.calls_starting("AddWebResourceRequestedFilter"),
                ElementsAre("AddWebResourceRequestedFilter https://corvane-app.example/* 0"));
    EXPECT_THAT(runtime.document_script, HasSubstr("'nativeBridge'"));
    EXPECT_THAT(runtime.document_script, HasSubstr("chrome.webview"));
    // The runtime's answer for the script came later than the call, and the page only after it.
    EXPECT_LT(runtime.position("AddScriptToExecuteOnDocumentCreated"),
              runtime.position("(script added)"));
    // The start page went through the navigation guard and was served by the host.
    EXPECT_TRUE(runtime.called("(navigation completed " + START_URL + " 1)"));
    EXPECT_EQ(to_utf8(runtime.document), START_URL);
    EXPECT_TRUE(runtime.called("put_IsVisible 1"));

    host.card->set_bounds(RECT{0, 0, 300, 200});
    host.card->focus();
    EXPECT_TRUE(runtime.called("put_Bounds 0,0,300,200"));
    EXPECT_TRUE(runtime.called("MoveFocus 0"));
}

std::string completion_name(const ::testing::TestParamInfo<Completion>& param) {
    return param.param == Completion::at_once ? "AtOnce" : "Posted";
}

INSTANTIATE_TEST_SUITE_P(Completion, WebViewHostCreation,
                         ::testing::Values(Completion::at_once, Completion::posted),
                         completion_name);

struct FailureCase {
    const char* name;
    std::function<void(FakeRuntime&)> arrange;
    std::string what;       // in the error text
    std::string code;       // the HRESULT in the error text
    bool controller_asked;  // the host went on to ask for a controller
    bool controller_made;   // the host took one, so must close it
};

TEST(WebViewHostFailure, EveryRouteNamesWhatFailedWithItsCodeAndLeavesNothingBehind) {
    const auto environment = [](HRESULT returned, Completion completion, HRESULT code,
                                bool object) {
        return [=](FakeRuntime& runtime) {
            runtime.environment_creation = {returned, completion, code, object};
        };
    };
    const auto controller = [](HRESULT returned, Completion completion, HRESULT code, bool object) {
        return [=](FakeRuntime& runtime) {
            runtime.controller_creation = {returned, completion, code, object};
        };
    };
    const auto fail = [](const char* method, HRESULT code) {
        return [=](FakeRuntime& runtime) { runtime.failing[method] = code; };
    };
    const HRESULT NO_RUNTIME = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const HRESULT INVALID_STATE = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    const std::vector<FailureCase> cases = {
        {"no runtime installed", environment(NO_RUNTIME, Completion::never, S_OK, false),
         "environment could not be created", "0x80070002", false, false},
        // A failing return is final, even when the handler still turns up afterwards.
        {"failure returned, handler runs later",
         environment(NO_RUNTIME, Completion::posted, S_OK, true),
         "environment could not be created", "0x80070002", false, false},
        {"failure returned after the view came up at once",
         [](FakeRuntime& runtime) {
             runtime.environment_creation = {E_FAIL, Completion::at_once, S_OK, true};
             runtime.controller_creation = {S_OK, Completion::at_once, S_OK, true};
         },
         "environment could not be created", "0x80004005", true, true},
        {"environment handler error",
         environment(S_OK, Completion::posted, RPC_E_CHANGED_MODE, false),
         "environment could not be created", "0x80010106", false, false},
        {"environment handler error at once",
         environment(S_OK, Completion::at_once, E_ACCESSDENIED, false),
         "environment could not be created", "0x80070005", false, false},
        {"environment handler without an environment",
         environment(S_OK, Completion::posted, S_OK, false), "environment could not be created",
         "0x80004003", false, false},
        {"controller call fails", controller(INVALID_STATE, Completion::never, S_OK, false),
         "controller could not be created", "0x8007139F", true, false},
        {"controller call fails, handler runs later",
         controller(INVALID_STATE, Completion::posted, S_OK, true),
         "controller could not be created", "0x8007139F", true, false},
        {"controller handler error", controller(S_OK, Completion::posted, E_ABORT, false),
         "controller could not be created", "0x80004004", true, false},
        {"controller handler error at once",
         controller(S_OK, Completion::at_once, E_UNEXPECTED, false),
         "controller could not be created", "0x8000FFFF", true, false},
        {"controller handler without a controller",
         controller(S_OK, Completion::posted, S_OK, false), "controller could not be created",
         "0x80004003", true, false},
        {"web view unreachable", fail("get_CoreWebView2", E_NOINTERFACE),
         "web view could not be reached", "0x80004002", true, true},
        {"settings unreadable", fail("get_Settings", E_OUTOFMEMORY), "settings could not be read",
         "0x8007000E", true, true},
        {"filter refused", fail("AddWebResourceRequestedFilter", E_INVALIDARG),
         "resources could not be served", "0x80070057", true, true},
        {"resource handler refused", fail("add_WebResourceRequested", E_FAIL),
         "resources could not be served", "0x80004005", true, true},
        {"navigation guard refused", fail("add_NavigationStarting", E_FAIL),
         "events could not be attached", "0x80004005", true, true},
        {"new window guard refused", fail("add_NewWindowRequested", E_FAIL),
         "events could not be attached", "0x80004005", true, true},
        {"message handler refused", fail("add_WebMessageReceived", E_FAIL),
         "events could not be attached", "0x80004005", true, true},
        {"close handler refused", fail("add_WindowCloseRequested", E_FAIL),
         "events could not be attached", "0x80004005", true, true},
        {"bridge refused", fail("AddScriptToExecuteOnDocumentCreated", E_FAIL),
         "bridge could not be installed", "0x80004005", true, true},
        {"bridge refused in the runtime's answer",
         [](FakeRuntime& runtime) { runtime.script_added_error = E_OUTOFMEMORY; },
         "bridge could not be installed", "0x8007000E", true, true},
        {"developer tools stay on", fail("put_AreDevToolsEnabled", E_ACCESSDENIED),
         "developer tools could not be turned off", "0x80070005", true, true},
        {"context menus stay on", fail("put_AreDefaultContextMenusEnabled", E_FAIL),
         "context menus could not be turned off", "0x80004005", true, true},
        {"status bar stays on", fail("put_IsStatusBarEnabled", E_FAIL),
         "status bar could not be turned off", "0x80004005", true, true},
        {"zoom stays on", fail("put_IsZoomControlEnabled", E_FAIL),
         "zoom control could not be turned off", "0x80004005", true, true},
        {"default dialogs stay on", fail("put_AreDefaultScriptDialogsEnabled", E_FAIL),
         "default script dialogs could not be turned off", "0x80004005", true, true},
        {"host objects stay allowed", fail("put_AreHostObjectsAllowed", E_FAIL),
         "host objects could not be turned off", "0x80004005", true, true},
        {"browser shortcut keys stay on",
         [](FakeRuntime& runtime) {
             runtime.newest_settings = 3;
             runtime.failing["put_AreBrowserAcceleratorKeysEnabled"] = E_FAIL;
         },
         "browser shortcut keys could not be turned off", "0x80004005", true, true},
        {"autofill stays on",
         [](FakeRuntime& runtime) {
             runtime.newest_settings = 4;
             runtime.failing["put_IsPasswordAutosaveEnabled"] = E_FAIL;
         },
         "autofill could not be turned off", "0x80004005", true, true},
        {"pinch zoom stays on",
         [](FakeRuntime& runtime) {
             runtime.newest_settings = 5;
             runtime.failing["put_IsPinchZoomEnabled"] = E_FAIL;
         },
         "pinch zoom could not be turned off", "0x80004005", true, true},
        {"swipe navigation stays on",
         [](FakeRuntime& runtime) {
             runtime.newest_settings = 6;
             runtime.failing["put_IsSwipeNavigationEnabled"] = E_FAIL;
         },
         "swipe navigation could not be turned off", "0x80004005", true, true},
        {"load handler refused", fail("add_NavigationCompleted", E_FAIL),
         "events could not be attached", "0x80004005", true, true},
        {"permission handler refused", fail("add_PermissionRequested", E_FAIL),
         "events could not be attached", "0x80004005", true, true},
        {"download handler refused",
         [](FakeRuntime& runtime) {
             runtime.has_webview4 = true;
             runtime.failing["add_DownloadStarting"] = E_FAIL;
         },
         "events could not be attached", "0x80004005", true, true},
        {"browser ended while opening",
         [](FakeRuntime& runtime) {
             runtime.fails_during_creation = PROCESS_FAILED_BROWSER_EXITED;
         },
         "browser process ended while the card was opening", "", true, true},
        {"process failure handler refused", fail("add_ProcessFailed", E_FAIL),
         "events could not be attached", "0x80004005", true, true},
        {"script dialog handler refused", fail("add_ScriptDialogOpening", E_FAIL),
         "events could not be attached", "0x80004005", true, true},
        {"navigation refused", fail("Navigate", E_INVALIDARG), "contact page could not be opened",
         "0x80070057", true, true},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.name);
        Host host;
        failure.arrange(host.runtime);
        const auto made = host.create();
        ASSERT_FALSE(made) << "a card came up";
        EXPECT_THAT(made.error(), HasSubstr(failure.what));
        EXPECT_THAT(made.error(), HasSubstr(failure.code));
        // Whatever the runtime still delivers afterwards must not bring the view up.
        run_message_loop();
        if (failure.what != "contact page could not be opened") {
            EXPECT_FALSE(host.runtime.called("Navigate " + START_URL)) << "the page was opened";
        }
        EXPECT_EQ(host.runtime.called("CreateCoreWebView2Controller"), failure.controller_asked);
        if (failure.controller_made) {
            EXPECT_THAT(host.runtime.calls_starting("Close"), ElementsAre("Close"));
        } else {
            EXPECT_FALSE(host.runtime.called("get_CoreWebView2"))
                << "set up a controller it gave up on";
        }
        EXPECT_EQ(host.runtime.host_references(), 0u);
        host.expect_handlers_released();
        EXPECT_EQ(GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", nullptr, 0), 0u)
            << "the page colour stayed in the program's environment";
    }
}

TEST(WebViewHostFailure, ProgramEndingWhileTheViewStartsKeepsItsQuitMessage) {
    Host host;
    host.runtime.environment_creation.completion = Completion::never;
    PostQuitMessage(3);
    const auto made = host.create();
    ASSERT_FALSE(made);
    EXPECT_THAT(made.error(), HasSubstr("the program is ending"));
    // The program's own message loop must still see the quit.
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(host.runtime.host_references(), 0u);
    host.expect_handlers_released();
}

// --- Retrying creation

TEST(WebViewHostRetry, AFailedControllerIsAskedForOnceMoreFromANewEnvironment) {
    const HRESULT INVALID_STATE = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    const Creation SUCCEEDS{};
    const Creation FAILS{S_OK, Completion::posted, E_FAIL, false};
    struct Case {
        const char* name;
        std::vector<Creation> controllers;
        bool card;
        std::string code;      // in the error, when there is no card
        std::size_t attempts;  // environments, and controllers, asked for
    };
    const std::vector<Case> cases = {
        {"fails, then succeeds", {FAILS, SUCCEEDS}, true, "", 2},
        {"fails at once, then succeeds",
         {{S_OK, Completion::at_once, E_FAIL, false}, SUCCEEDS},
         true,
         "",
         2},
        {"the call fails, then succeeds",
         {{E_FAIL, Completion::never, S_OK, false}, SUCCEEDS},
         true,
         "",
         2},
        {"fails twice", {FAILS, FAILS}, false, "0x80004005", 2},
        {"the data folder is in use with other options",
         {{S_OK, Completion::posted, INVALID_STATE, false}, SUCCEEDS},
         false,
         "0x8007139F",
         1},
        {"the window went away",
         {{S_OK, Completion::posted, E_ABORT, false}, SUCCEEDS},
         false,
         "0x80004004",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.runtime.controller_creations.assign(c.controllers.begin(), c.controllers.end());
        auto made = host.create();
        EXPECT_EQ(made.ok(), c.card);
        if (!made) {
            EXPECT_THAT(made.error(), HasSubstr(c.code));
        }
        run_message_loop();
        EXPECT_EQ(host.runtime.calls_starting("CreateCoreWebView2EnvironmentWithOptions").size(),
                  c.attempts);
        EXPECT_EQ(host.runtime.calls_starting("CreateCoreWebView2Controller").size(), c.attempts);
        EXPECT_EQ(host.runtime.called("Navigate " + START_URL), c.card);
        if (made) made.value()->close();
        EXPECT_EQ(host.runtime.host_references(), 0u);
    }
}

TEST(WebViewHostRetry, AControllerThatArrivesAfterTheCreationEndedIsClosedAndNothingMore) {
    Host host;
    // The call is refused, yet the runtime still delivers a controller afterwards.
    host.runtime.controller_creation = {HRESULT_FROM_WIN32(ERROR_INVALID_STATE), Completion::posted,
                                        S_OK, true};
    ASSERT_FALSE(host.create());
    run_message_loop();
    EXPECT_THAT(host.runtime.calls_starting("Close"), ElementsAre("Close"));
    EXPECT_FALSE(host.runtime.called("get_CoreWebView2"));
    EXPECT_EQ(host.runtime.host_references(), 0u);
}

TEST(WebViewHostRetry, AParentDestroyedDuringCreationEndsItWithoutARetry) {
    Host host;
    host.runtime.controller_creation.completion = Completion::never;
    // After the runtime has started the controller, the window goes; the runtime answers E_ABORT
    // there and then.
    host.runtime.post([&] { host.runtime.post([&] { DestroyWindow(host.parent); }); });
    const auto made = host.create();
    ASSERT_FALSE(made);
    EXPECT_THAT(made.error(), HasSubstr("0x80004004"));
    EXPECT_TRUE(host.runtime.called("(creation aborted)"));
    EXPECT_EQ(host.runtime.calls_starting("CreateCoreWebView2Controller").size(), 1u);
    EXPECT_EQ(host.runtime.host_references(), 0u);
}

// --- The own origin's answers

TEST(WebViewHostResources, AnswersOwnPathsFromTheCardAndNothingElse) {
    struct Case {
        std::wstring uri;
        std::vector<std::string> resolved;
        int status;
        std::string reason;
        std::vector<std::string> headers;
        std::string body;
    };
    const std::vector<std::string> HTML_HEADERS = {"Content-Type: text/html; charset=utf-8",
                                                   "Content-Security-Policy: default-src 'self'"};
    const std::vector<Case> cases = {
        {L"https://corvane-app.example/index.html",
         {"/index.html"},
         200,
         "OK",
         HTML_HEADERS,
         INDEX_HTML},
        {L"https://corvane-app.example/", {"/index.html"}, 200, "OK", HTML_HEADERS, INDEX_HTML},
        {L"https://corvane-app.example/logo.png?v=2#top",
         {"/logo.png"},
         200,
         "OK",
         {"Content-Type: image/png"},
         LOGO_PNG},
        {L"https://corvane-app.example/policy-only",
         {"/policy-only"},
         200,
         "OK",
         {"Content-Security-Policy: default-src 'none'"},
         ""},
        {L"https://corvane-app.example/missing.js", {"/missing.js"}, 404, "Not Found", {}, ""},
        {L"https://other.example/index.html", {}, 404, "Not Found", {}, ""},
        {L"https://corvane-app.example.evil.test/index.html", {}, 404, "Not Found", {}, ""},
        {L"http://corvane-app.example/index.html", {}, 404, "Not Found", {}, ""},
    };
    Host host;
    ASSERT_TRUE(host.open());
    for (const auto& request : cases) {
        SCOPED_TRACE(to_utf8(request.uri));
        host.resolved.clear();
        const ResourceAnswer answer = host.runtime.web_resource_requested(request.uri);
        EXPECT_EQ(host.resolved, request.resolved);
        ASSERT_TRUE(answer.answered);
        EXPECT_EQ(answer.status, request.status);
        EXPECT_EQ(answer.reason, request.reason);
        EXPECT_EQ(answer.header_lines, request.headers);
        EXPECT_EQ(answer.body, request.body);
    }
}

// --- Leaving the card

// Navigations and new windows go through the same decision: the card's own origin loads in place
// (a new window for it is refused all the same), openable addresses go to the opener, the rest
// nowhere.
TEST(WebViewHostNavigation, KeepsTheCardOnItsOriginAndHandsOnlyOpenableAddressesOut) {
    struct Case {
        std::wstring uri;
        bool loads;
        bool handed_over;
    };
    const std::vector<Case> cases = {
        {L"https://corvane-app.example/index.html", true, false},
        {L"https://corvane-app.example/", true, false},
        {L"https://help.brevant.example/ticket?id=7", false, true},
        {L"http://help.brevant.example/", false, true},
        {L"https://corvane-app.example.evil.test/", false, true},
        {L"mailto:help@brevant.example", false, true},
        {L"tel:+1-555-0100", false, true},
        {L"file:///C:/Windows/win.ini", false, false},
        {L"javascript:alert(1)", false, false},
        {L"about:blank", false, false},
        // A quotation mark could end the opener's argument early.
        {L"https://help.brevant.example/\"--new", false, false},
    };
    Host host;
    ASSERT_TRUE(host.open());
    for (const auto& c : cases) {
        const std::string url = to_utf8(c.uri);
        const std::vector<std::string> handed_over =
            c.handed_over ? std::vector<std::string>{url} : std::vector<std::string>{};
        {
            SCOPED_TRACE("navigation to " + url);
            host.opened.clear();
            EXPECT_EQ(host.runtime.navigation_starting(c.uri), !c.loads);
            EXPECT_TRUE(host.opened.empty()) << "opened from inside the runtime's handler";
            run_message_loop();
            EXPECT_EQ(host.opened, handed_over);
        }
        {
            SCOPED_TRACE("new window for " + url);
            host.opened.clear();
            EXPECT_TRUE(host.runtime.new_window_requested(c.uri));
            EXPECT_TRUE(host.opened.empty()) << "opened from inside the runtime's handler";
            run_message_loop();
            EXPECT_EQ(host.opened, handed_over);
        }
    }
}

TEST(WebViewHostNavigation, PermissionsAndDownloadsAreRefused) {
    Host host;
    host.runtime.has_webview4 = true;
    ASSERT_TRUE(host.open());
    EXPECT_TRUE(host.runtime.permission_requested(L"https://corvane-app.example/index.html"));
    EXPECT_TRUE(host.runtime.download_starting(L"https://corvane-app.example/card.vcf"));
}

// --- Page messages and the page closing its window

TEST(WebViewHostMessages, PassesPageAndTextOnAndRepliesOnceFromTheMessageLoop) {
    struct Case {
        const char* name;
        std::wstring json;
        std::optional<std::wstring> text;
        std::string received;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"string message", LR"("{\"id\":1,\"cmd\":\"copy_text\",\"args\":{\"text\":\"Grüße ✓\"}}")",
         LR"({"id":1,"cmd":"copy_text","args":{"text":"Grüße ✓"}})",
         R"(copy_text {"text":"Grüße ✓"})",
         R"({"id":1,"ok":true,"value":"Gr\u00fc\u00dfe \u2713"})"},
        {"other JSON", LR"({"id":2,"cmd":"get_contact_info"})", std::nullopt, "get_contact_info {}",
         R"({"id":2,"ok":true,"value":"Gr\u00fc\u00dfe \u2713"})"},
    };
    const std::wstring page = L"https://corvane-app.example/index.html?tab=1";
    Host host;
    ASSERT_TRUE(host.open());
    host.runtime.page_navigates(page);
    for (const auto& message : cases) {
        SCOPED_TRACE(message.name);
        host.messages.clear();
        host.runtime.calls.clear();
        host.runtime.web_message_received(page, message.json, message.text);
        EXPECT_TRUE(host.runtime.calls_starting("PostWebMessage").empty())
            << "answered inside the handler";
        run_message_loop();
        EXPECT_THAT(host.messages, ElementsAre(std::pair{to_utf8(page), message.received}));
        EXPECT_THAT(host.runtime.calls_starting("PostWebMessage"),
                    ElementsAre("PostWebMessageAsString " + message.reply));
    }
}

TEST(WebViewHostMessages, SendsNoReplyWhenThereIsNoneOrTheCardClosed) {
    const std::wstring page = L"https://corvane-app.example/index.html";
    const std::wstring json = LR"("{\"id\":3,\"cmd\":\"close_about\"}")";
    const std::wstring text = LR"({"id":3,"cmd":"close_about"})";
    {
        SCOPED_TRACE("no reply: a message without an id is dropped");
        Host host;
        ASSERT_TRUE(host.open());
        host.runtime.web_message_received(page, LR"("{\"cmd\":\"close_about\"}")",
                                          LR"({"cmd":"close_about"})");
        run_message_loop();
        EXPECT_TRUE(host.messages.empty());
        EXPECT_TRUE(host.runtime.calls_starting("PostWebMessage").empty());
    }
    {
        SCOPED_TRACE("closed while answering");
        Host host;
        ASSERT_TRUE(host.open());
        host.while_answering = [&] { host.card->close(); };
        host.runtime.web_message_received(page, json, text);
        run_message_loop();
        EXPECT_EQ(host.messages.size(), 1u);
        EXPECT_TRUE(host.runtime.calls_starting("PostWebMessage").empty());
    }
    {
        SCOPED_TRACE("closed before the message loop ran");
        Host host;
        ASSERT_TRUE(host.open());
        host.runtime.web_message_received(page, json, text);
        host.card->close();
        run_message_loop();
        EXPECT_TRUE(host.messages.empty());
        EXPECT_TRUE(host.runtime.calls_starting("PostWebMessage").empty());
    }
}

TEST(WebViewHostMessages, PageClosingItsWindowReachesTheCardFromTheMessageLoop) {
    Host host;
    ASSERT_TRUE(host.open());
    host.runtime.window_close_requested();
    EXPECT_EQ(host.close_requests, 0) << "reported inside the runtime's handler";
    run_message_loop();
    EXPECT_EQ(host.close_requests, 1);
}

// --- Closing

TEST(WebViewHostClose, ClosesTheControllerOnceReleasesEverythingAndIgnoresLaterEvents) {
    Host host;
    ASSERT_TRUE(host.open());
    host.resolved.clear();  // the start page
    const FakeRuntime& runtime = host.runtime;
    auto* navigation = runtime.handed_over_handler<ICoreWebView2NavigationStartingEventHandler>(
        IID_NavigationStartingEventHandler);
    auto* new_window = runtime.handed_over_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        IID_NewWindowRequestedEventHandler);
    auto* messages = runtime.handed_over_handler<ICoreWebView2WebMessageReceivedEventHandler>(
        IID_WebMessageReceivedEventHandler);
    auto* resources = runtime.handed_over_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        IID_WebResourceRequestedEventHandler);
    auto* close_requested =
        runtime.handed_over_handler<ICoreWebView2WindowCloseRequestedEventHandler>(
            IID_WindowCloseRequestedEventHandler);
    ASSERT_TRUE(navigation && new_window && messages && resources && close_requested);

    host.card->close();
    host.card->close();
    EXPECT_THAT(runtime.calls_starting("Close"), ElementsAre("Close"));
    EXPECT_EQ(runtime.host_references(), 0u);

    // Events the runtime still had on its way reach nobody.
    host.runtime.navigation_starting(L"https://help.brevant.example/", navigation);
    host.runtime.new_window_requested(L"https://help.brevant.example/", new_window);
    host.runtime.web_message_received(L"https://corvane-app.example/index.html", LR"("{}")", L"{}",
                                      messages);
    EXPECT_FALSE(
        host.runtime.web_resource_requested(L"https://corvane-app.example/index.html", resources)
            .answered);
    host.runtime.window_close_requested(close_requested);
    run_message_loop();
    EXPECT_TRUE(host.opened.empty());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.resolved.empty());
    EXPECT_EQ(host.close_requests, 0);
    EXPECT_TRUE(runtime.calls_starting("PostWebMessage").empty());

    // No cycle keeps a handler alive once the runtime has let go of it, though the card still
    // exists.
    host.expect_handlers_released();
    host.card.reset();
    EXPECT_THAT(runtime.calls_starting("Close"), ElementsAre("Close"));
}

// --- Newer runtimes

TEST(WebViewHostOptional, EachNewerSettingIsTurnedOffWhereTheRuntimeHasItAndAskedForNowhereElse) {
    const std::vector<std::pair<int, std::string>> settings = {
        {3, "AreBrowserAcceleratorKeysEnabled"}, {4, "IsGeneralAutofillEnabled"},
        {4, "IsPasswordAutosaveEnabled"},        {5, "IsPinchZoomEnabled"},
        {6, "IsSwipeNavigationEnabled"},
    };
    for (int newest = 1; newest <= 6; ++newest) {
        SCOPED_TRACE("newest settings interface: " + std::to_string(newest));
        Host host;
        host.runtime.newest_settings = newest;
        host.runtime.has_webview4 = newest == 6;
        ASSERT_TRUE(host.open());
        const FakeRuntime& runtime = host.runtime;
        const int navigate = runtime.position("Navigate");
        for (const auto& [version, setting] : settings) {
            SCOPED_TRACE(setting);
            const int put = runtime.position("put_" + setting);
            if (version > newest) {
                EXPECT_EQ(put, -1);
                continue;
            }
            EXPECT_TRUE(put >= 0 && put < navigate);
            EXPECT_FALSE(runtime.settings().value(setting));
        }
        EXPECT_EQ(runtime.called("add_DownloadStarting"), newest == 6);
        host.card->close();
        EXPECT_EQ(runtime.host_references(), 0u);
    }
}

TEST(WebViewHostOptional, ThePageBackgroundWhereTheRuntimeHasIt) {
    for (const bool has_controller2 : {false, true}) {
        Host host;
        host.runtime.has_controller2 = has_controller2;
        ASSERT_TRUE(host.open());
        const int background = host.runtime.position("put_DefaultBackgroundColor 255,10,10,10");
        EXPECT_EQ(background >= 0 && background < host.runtime.position("Navigate"),
                  has_controller2);
        EXPECT_EQ(host.runtime.calls_starting("put_DefaultBackgroundColor").size(),
                  has_controller2 ? 1u : 0u);
    }
}

TEST(WebViewHostOptional, AColourTheRuntimeRefusesDoesNotStopTheCard) {
    Host host;
    host.runtime.has_controller2 = true;
    host.runtime.failing["put_DefaultBackgroundColor"] = E_INVALIDARG;
    ASSERT_TRUE(host.open());
    EXPECT_TRUE(host.runtime.called("Navigate " + START_URL));
}

// --- Replies that cannot be delivered

TEST(WebViewHostMessages, AReplyThatCannotBePostedIsOneLine) {
    std::vector<std::string> lines;
    DiagnosticCapture capture([&](std::string_view line) { lines.emplace_back(line); });
    Host host;
    ASSERT_TRUE(host.open());
    host.runtime.failing["PostWebMessageAsString"] = E_FAIL;
    host.runtime.web_message_received(L"https://corvane-app.example/index.html",
                                      LR"("{\"id\":5,\"cmd\":\"get_contact_info\"}")",
                                      LR"({"id":5,"cmd":"get_contact_info"})");
    run_message_loop();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("a page reply could not be posted"));
    EXPECT_THAT(lines[0], HasSubstr("0x80004005"));
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);
}

// --- A failing engine

// Pumps messages until `done` holds, or gives up after a generous while.
bool wait_until(const std::function<bool()>& done) {
    const ULONGLONG deadline = GetTickCount64() + 20'000;
    while (!done()) {
        if (GetTickCount64() > deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        run_message_loop();
    }
    return true;
}

TEST(WebViewHostProcessFailure, AShortStallIsNeitherReloadedNorClosesTheCard) {
    Host host;
    ASSERT_TRUE(host.open());
    // A busy machine: the runtime reports the page unresponsive again and again, each time after
    // a few milliseconds here. Reports alone reload nothing: only about 45 s of them by the clock
    // do (PageHealth below).
    host.runtime.process_failed(PROCESS_FAILED_RENDER_UNRESPONSIVE);
    run_message_loop();
    host.runtime.page_hangs(5);
    ASSERT_TRUE(wait_until([&] { return host.runtime.unresponsive_reports >= 12; }));
    host.runtime.page_responds();
    run_message_loop();
    EXPECT_TRUE(host.failures.empty()) << host.failures.front();
    EXPECT_FALSE(host.runtime.called("Reload")) << "a stall of a few reports reloaded the page";
    host.runtime.calls.clear();
    host.runtime.process_failed(PROCESS_FAILED_BROWSER_EXITED);
    run_message_loop();
    EXPECT_EQ(host.failures.size(), 1u) << "the view was not in use any more";
}

TEST(WebViewHostProcessFailure, OnlyAQuickRunOfExitsWithoutALoadedPageLosesTheCard) {
    {
        SCOPED_TRACE("the page never loads again");
        Host host;
        ASSERT_TRUE(host.open());
        host.runtime.pages_load = false;
        for (int exit = 1; exit <= EXITS_TOLERATED; ++exit) {
            host.runtime.process_failed(PROCESS_FAILED_RENDER_EXITED);
            EXPECT_EQ(host.runtime.calls_starting("Reload").size(), std::size_t(exit - 1))
                << "reloaded inside the runtime's handler";
            run_message_loop();
            EXPECT_EQ(host.runtime.calls_starting("Reload").size(), std::size_t(exit));
            EXPECT_TRUE(host.failures.empty());
        }
        host.runtime.process_failed(PROCESS_FAILED_RENDER_EXITED);
        run_message_loop();
        EXPECT_EQ(host.runtime.calls_starting("Reload").size(), std::size_t(EXITS_TOLERATED));
        ASSERT_EQ(host.failures.size(), 1u);
        EXPECT_THAT(host.failures[0], HasSubstr("process ended"));
    }
    {
        SCOPED_TRACE("the page loads again after each exit");
        Host host;
        ASSERT_TRUE(host.open());
        for (int exit = 1; exit <= 2 * EXITS_TOLERATED; ++exit) {
            host.runtime.process_failed(PROCESS_FAILED_RENDER_EXITED);
            run_message_loop();
        }
        EXPECT_TRUE(host.failures.empty());
        EXPECT_EQ(host.runtime.calls_starting("Reload").size(), std::size_t(2 * EXITS_TOLERATED));
    }
}

TEST(PageHealth, ExitsCountOnlyWithinAMinuteAndALoadedPageStartsAgain) {
    // Render process exits at these seconds; 0 stands for a page that loaded successfully.
    struct Case {
        const char* name;
        std::vector<std::uint64_t> events;
        PageAction last;
    };
    const std::vector<Case> cases = {
        {"four within a minute", {1, 10, 20, 30}, PageAction::give_up},
        {"four spread over more than a minute", {1, 20, 40, 65}, PageAction::reload},
        {"a long life of occasional exits", {1, 20, 40, 65, 85, 105, 130}, PageAction::reload},
        {"a page loaded between them", {1, 10, 20, 0, 30}, PageAction::reload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageHealth health;
        PageAction last = PageAction::wait;
        for (const std::uint64_t at : c.events) {
            if (at == 0) {
                page_loaded(health);
            } else {
                last = page_process_exited(health, at * 1000);
            }
        }
        EXPECT_EQ(last, c.last);
    }
}

TEST(PageHealth, OnlyAboutFortyFiveSecondsOfUnresponsiveReportsWithoutABreakReload) {
    // Report times in seconds; 0 stands for a page that loaded successfully. The action of each
    // report, in order: w(ait) or r(eload).
    struct Case {
        const char* name;
        std::vector<std::uint64_t> reports;
        std::string actions;
    };
    const std::vector<Case> cases = {
        {"every 15 s, as some runtimes do", {1, 16, 31, 46, 61}, "wwwrw"},
        {"every 5 s", {1, 6, 11, 16, 21, 26, 31, 36, 41, 46, 51}, "wwwwwwwwwrw"},
        {"a short stall only", {1, 3, 5, 7}, "wwww"},
        {"a break longer than a few periods starts again",
         {1, 16, 31, 70, 85, 100, 115},
         "wwwwwwr"},
        {"breaks of one period keep the run", {1, 26, 51}, "wwr"},
        {"a loaded page starts again", {1, 16, 31, 0, 46, 61, 76, 91}, "wwwwwwr"},
        {"the reloaded page starts again", {1, 16, 31, 46, 51, 56, 91}, "wwwrwww"},
        {"a clock that went back starts again", {100, 50, 60, 80, 95}, "wwwwr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageHealth health;
        std::string actions;
        for (const std::uint64_t at : c.reports) {
            if (at == 0) {
                page_loaded(health);
                continue;
            }
            actions += page_unresponsive(health, at * 1000) == PageAction::reload ? 'r' : 'w';
        }
        EXPECT_EQ(actions, c.actions);
    }
    // A new render process answers: the run before its predecessor ended does not count.
    PageHealth health;
    EXPECT_EQ(page_unresponsive(health, 1'000), PageAction::wait);
    EXPECT_EQ(page_unresponsive(health, 40'000), PageAction::wait);
    EXPECT_EQ(page_process_exited(health, 41'000), PageAction::reload);
    EXPECT_EQ(page_unresponsive(health, 50'000), PageAction::wait);
}

TEST(WebViewHostProcessFailure, ABrowserThatEndedLosesTheCardAtOnceAndOtherHelpersAreLeftAlone) {
    {
        Host host;
        ASSERT_TRUE(host.open());
        host.runtime.process_failed(PROCESS_FAILED_BROWSER_EXITED);
        EXPECT_TRUE(host.failures.empty()) << "reported inside the runtime's handler";
        run_message_loop();
        EXPECT_THAT(host.failures, ElementsAre("the web view's browser process ended"));
        EXPECT_FALSE(host.runtime.called("Reload"));
    }
    {
        Host host;
        ASSERT_TRUE(host.open());
        host.runtime.failing["Reload"] = E_FAIL;
        host.runtime.process_failed(PROCESS_FAILED_RENDER_EXITED);
        run_message_loop();
        ASSERT_EQ(host.failures.size(), 1u);
        EXPECT_THAT(host.failures[0], HasSubstr("could not be reloaded"));
    }
    {
        Host host;
        ASSERT_TRUE(host.open());
        host.runtime.process_failed(3);  // a helper process, which the runtime restarts itself
        run_message_loop();
        EXPECT_TRUE(host.failures.empty());
        EXPECT_FALSE(host.runtime.called("Reload"));
    }
}

// --- Page dialogs

TEST(WebViewHostDialogs, AlertAndConfirmBecomeBoxesAfterTheHandlerPromptIsDeclinedLeavingAccepted) {
    struct Case {
        const char* name;
        ScriptDialogKind kind;
        bool user_says_ok;
        std::optional<PageDialog> box;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"alert", SCRIPT_DIALOG_ALERT, true, PageDialog::alert, true},
        {"confirm, OK", SCRIPT_DIALOG_CONFIRM, true, PageDialog::confirm, true},
        {"confirm, Cancel", SCRIPT_DIALOG_CONFIRM, false, PageDialog::confirm, false},
        {"prompt", SCRIPT_DIALOG_PROMPT, true, std::nullopt, false},
        // Every page is the program's own: nothing may hold up its reloads and navigations.
        {"leaving the page", SCRIPT_DIALOG_BEFOREUNLOAD, false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        ASSERT_TRUE(host.open());
        host.dialog_answer = c.user_says_ok;
        const auto record = host.runtime.script_dialog_opening(c.kind, L"Grüße?");
        EXPECT_TRUE(host.dialogs.empty()) << "a box inside the runtime's handler";
        EXPECT_EQ(record->deferral_taken, c.box.has_value());
        EXPECT_EQ(record->completed, !c.box.has_value());
        run_message_loop();
        EXPECT_TRUE(record->completed);
        EXPECT_EQ(record->accepted, c.accepted);
        if (!c.box) {
            EXPECT_TRUE(host.dialogs.empty());
            continue;
        }
        ASSERT_EQ(host.dialogs.size(), 1u);
        EXPECT_EQ(host.dialogs[0].owner, host.parent);
        EXPECT_EQ(host.dialogs[0].kind, *c.box);
        EXPECT_EQ(host.dialogs[0].title, "Brevant, LLC");
        EXPECT_EQ(host.dialogs[0].message, "Grüße?");
    }
}

TEST(WebViewHostDialogs, ADialogOfAClosedCardIsCompletedWithoutABox) {
    Host host;
    ASSERT_TRUE(host.open());
    const auto record = host.runtime.script_dialog_opening(SCRIPT_DIALOG_CONFIRM, L"Sure?");
    host.card->close();
    run_message_loop();
    EXPECT_TRUE(record->completed);
    EXPECT_FALSE(record->accepted);
    EXPECT_TRUE(host.dialogs.empty());
}

// The real boxes, owned by the card, with their buttons; another thread plays the user.
TEST(PageDialogBox, AlertHasOnlyOkConfirmHasOkAndCancelAndTheAnswerComesBack) {
    struct Case {
        PageDialog kind;
        int press;
        bool has_cancel;
        bool result;
    };
    const Case cases[] = {
        {PageDialog::alert, IDOK, false, true},
        {PageDialog::confirm, IDOK, true, true},
        {PageDialog::confirm, IDCANCEL, true, false},
    };
    HWND card = CreateWindowExW(0, L"STATIC", L"card", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(card, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        HWND owner = nullptr;
        bool found = false, ok_shown = false, cancel_shown = false;
        std::string text;
        std::thread user([&] {
            for (int tries = 0; tries < 500 && !found; ++tries) {
                HWND box = FindWindowW(L"#32770", L"Brevant, LLC");
                // Its buttons are set up by the time the box shows.
                if (box == nullptr || !IsWindowVisible(box)) {
                    Sleep(10);
                    continue;
                }
                found = true;
                owner = GetWindow(box, GW_OWNER);
                const auto shown = [box](int id) {
                    HWND button = GetDlgItem(box, id);
                    return button != nullptr && IsWindowVisible(button);
                };
                ok_shown = shown(IDOK);
                cancel_shown = shown(IDCANCEL);
                wchar_t buffer[256] = {};
                GetDlgItemTextW(box, 0xFFFF, buffer, 256);
                text = to_utf8(buffer);
                PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(c.press), 0);
            }
        });
        const bool result = shell::win32::show_page_dialog(card, c.kind, "Brevant, LLC", "Sure?");
        user.join();
        ASSERT_TRUE(found) << "no box appeared";
        EXPECT_EQ(owner, card);
        EXPECT_TRUE(ok_shown);
        EXPECT_EQ(cancel_shown, c.has_cancel);
        EXPECT_EQ(text, "Sure?");
        EXPECT_EQ(result, c.result);
    }
    DestroyWindow(card);
}

// --- The card window around the host

class CardWithWebView {
  public:
    CardWithWebView() : registry([this] { ++last_closed; }) {}

    Status open() {
        shell::WindowSettings settings;
        settings.label = "about";
        settings.title = "Brevant, LLC";
        settings.width = 200;
        settings.height = 150;
        settings.focused = false;
        shell::win32::CardWindow::Hooks hooks;
        hooks.make_webview = [](HWND parent, std::string_view url, CardWebViewEvents events) {
            return shell::win32::create_webview2_with(FakeRuntime::entry_point(), parent, url,
                                                      std::move(events));
        };
        hooks.start_url = START_URL;
        hooks.events.page = std::make_shared<const CardPage>(
            CardPage::create("https://corvane-app.example", nullptr).value());
        hooks.on_failed = [this](HWND, const std::string& error) { failures.push_back(error); };
        const Status made = registry.create(settings, std::move(hooks));
        window = FindWindowW(L"CorvaneCardWindow", L"Brevant, LLC");
        return made;
    }

    FakeRuntime runtime;
    shell::win32::WindowRegistry registry;
    int last_closed = 0;
    std::vector<std::string> failures;
    HWND window = nullptr;
};

TEST(WebViewCardWindow, TheWebViewClosesBeforeItsWindowOnEveryWayOut) {
    struct Case {
        const char* name;
        std::function<void(CardWithWebView&)> close;
    };
    const std::vector<Case> cases = {
        {"program end (Quit)", [](CardWithWebView& card) { card.registry.destroy_all(); }},
        {"close box",
         [](CardWithWebView& card) {
             PostMessageW(card.window, WM_CLOSE, 0, 0);
             run_message_loop();
         }},
        {"the page's window.close()",
         [](CardWithWebView& card) {
             card.runtime.window_close_requested();
             run_message_loop();
             run_message_loop();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardWithWebView card;
        ASSERT_TRUE(card.open().ok());
        ASSERT_NE(card.window, nullptr);
        c.close(card);
        EXPECT_FALSE(IsWindow(card.window));
        EXPECT_THAT(card.runtime.calls_starting("Close"), ElementsAre("Close"));
        EXPECT_FALSE(card.runtime.called("(closed with its window)"))
            << "the window went first and the runtime closed the view by itself";
        EXPECT_EQ(card.runtime.host_references(), 0u);
    }
}

TEST(WebViewCardWindow, MovesAndMinimisingReachTheWebView) {
    CardWithWebView card;
    ASSERT_TRUE(card.open().ok());
    RECT placed{};
    GetWindowRect(card.window, &placed);
    EXPECT_GT(placed.left, -10000) << "a card that is not centred was moved to CW_USEDEFAULT";
    EXPECT_GT(placed.top, -10000);
    card.runtime.calls.clear();
    SetWindowPos(card.window, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(card.runtime.called("NotifyParentWindowPositionChanged"));

    card.runtime.calls.clear();
    ShowWindow(card.window, SW_MINIMIZE);
    EXPECT_THAT(card.runtime.calls_starting("put_IsVisible"), ElementsAre("put_IsVisible 0"));
    card.runtime.calls.clear();
    ShowWindow(card.window, SW_RESTORE);
    EXPECT_THAT(card.runtime.calls_starting("put_IsVisible"), ElementsAre("put_IsVisible 1"));
    card.registry.destroy_all();
}

TEST(WebViewCardWindow, ALostBrowserClosesTheCardQuietlyAndTheNextRequestMakesItAgain) {
    CardWithWebView card;
    ASSERT_TRUE(card.open().ok());
    card.runtime.process_failed(PROCESS_FAILED_BROWSER_EXITED);
    run_message_loop();
    EXPECT_THAT(card.failures, ElementsAre("the web view's browser process ended"));
    EXPECT_FALSE(card.registry.find("about").has_value()) << "the card is not absent";
    EXPECT_FALSE(IsWindow(card.window));
    EXPECT_EQ(card.last_closed, 0) << "the program would end with the card";
    EXPECT_THAT(card.runtime.calls_starting("Close"), ElementsAre("Close"));
    EXPECT_FALSE(card.runtime.called("(closed with its window)"));

    ASSERT_TRUE(card.open().ok()) << "the next request does not make the card again";
    EXPECT_TRUE(card.registry.find("about").has_value());
    EXPECT_EQ(card.runtime.calls_starting("Navigate").size(), 2u);
    card.registry.destroy_all();
    EXPECT_EQ(card.last_closed, 0);
}

TEST(WebViewCardWindow, ABrowserLostWhileTheCardOpensIsOneFailureAndTheNextRequestMakesTheCard) {
    CardWithWebView card;
    card.runtime.fails_during_creation = PROCESS_FAILED_BROWSER_EXITED;
    const Status made = card.open();
    run_message_loop();
    // The creation's own error is the one fallback box; nothing else reports it again.
    ASSERT_FALSE(made.ok());
    EXPECT_THAT(made.error(), HasSubstr("browser process ended"));
    EXPECT_TRUE(card.failures.empty()) << "reported twice";
    EXPECT_FALSE(card.registry.find("about").has_value()) << "an open card with no window";
    EXPECT_EQ(card.window, nullptr);
    EXPECT_EQ(card.last_closed, 0);
    EXPECT_FALSE(card.runtime.called("Navigate " + START_URL));

    card.runtime.fails_during_creation.reset();
    ASSERT_TRUE(card.open().ok()) << "the next request does not make the card";
    EXPECT_TRUE(card.registry.find("about").has_value());
    EXPECT_TRUE(IsWindow(card.window));
    card.registry.destroy_all();
    EXPECT_EQ(card.last_closed, 0);
}

}  // namespace
}  // namespace corvane::testing
