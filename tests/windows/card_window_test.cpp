// The real contact card window of the tray program under Wine, with a stand-in where the web view
// goes (card_webview_double.hpp): its shape and place, bringing it back, closing it, and page calls
// travelling through it to the program's commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/win32_text.hpp"
#include "support/log_lines.hpp"
#include "windows/program_driver.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

const std::wstring CARD_CLASS = L"CorvaneCardWindow";
const std::wstring DOUBLE_CLASS = L"CorvaneWebViewDouble";
const std::string OWN_PAGE = "https://corvane-app.example/index.html";
const std::string LAST_WINDOW_LINE =
    "the program's last window was closed (about): the program ends";

std::wstring card_program() {
    return build_file("bin/brevant-portal-tray-card-double.exe");
}

std::wstring window_text(HWND window) {
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}

// Changes the display's logical DPI for programs started afterwards; restores it on destruction.
class ScopedLogPixels {
  public:
    explicit ScopedLogPixels(DWORD dpi) {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key_, nullptr);
        DWORD size = sizeof old_;
        had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr,
                                reinterpret_cast<BYTE*>(&old_), &size) == ERROR_SUCCESS;
        RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                       sizeof dpi);
    }
    ~ScopedLogPixels() {
        if (had_) {
            RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_),
                           sizeof old_);
        } else {
            RegDeleteValueW(key_, L"LogPixels");
        }
        RegCloseKey(key_);
    }
    ScopedLogPixels(const ScopedLogPixels&) = delete;
    ScopedLogPixels& operator=(const ScopedLogPixels&) = delete;

  private:
    HKEY key_ = nullptr;
    DWORD old_ = 0;
    bool had_ = false;
};

class CardWindow : public ::testing::Test {
  public:
    void start(const StartOptions& options = {}) { ASSERT_TRUE(program.start(options)); }
    void choose_from_menu(const std::vector<WORD>& keys) {
        ASSERT_TRUE(program.choose_from_menu(keys));
    }

    // "Show contact card", the last entry of the "Contact info" submenu.
    void show_card() { choose_from_menu({VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_UP, VK_RETURN}); }

    std::vector<HWND> cards() const {
        return windows_of(program.process().id(), CARD_CLASS.c_str(), true);
    }

    HWND open_card() {
        show_card();
        HWND card = nullptr;
        EXPECT_TRUE(wait_until([&] {
            const auto found = cards();
            card = found.size() == 1 ? found[0] : nullptr;
            return card != nullptr;
        })) << "no card window appeared";
        return card;
    }

    // A message as the page would post it, from `page`; gives the reply ("" when dropped).
    std::string page_call(HWND card, const std::string& page, const std::string& message) {
        const HWND view = FindWindowExW(card, nullptr, DOUBLE_CLASS.c_str(), nullptr);
        if (view == nullptr) {
            ADD_FAILURE() << "the web view stand-in is missing";
            return {};
        }
        std::string payload = page + "\n" + message;
        COPYDATASTRUCT data{1, static_cast<DWORD>(payload.size()), payload.data()};
        DWORD_PTR answered = 0;
        if (!SendMessageTimeoutW(view, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                 SMTO_ABORTIFHUNG, 10000, &answered)) {
            ADD_FAILURE() << "the page message was not delivered";
            return {};
        }
        return IsWindow(view) ? to_utf8(window_text(view)) : std::string("(window gone)");
    }

    // A start whose standard error and log file (in a LOCALAPPDATA of its own) the test reads.
    StartOptions logged_start() {
        static int run = 0;
        const std::wstring tag =
            std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++run);
        appdata_ = temp_file(L"card-appdata-" + tag);
        CreateDirectoryW(appdata_.c_str(), nullptr);
        errors_ = temp_file(L"card-stderr-" + tag + L".txt");
        DeleteFileW(errors_.c_str());
        return StartOptions{.stderr_file = errors_, .environment = {{L"LOCALAPPDATA", appdata_}}};
    }
    std::string errors() const { return read_file(errors_); }
    // The log's lines without their stamps.
    std::vector<std::string> logged() const {
        std::vector<std::string> texts;
        for (const auto& line :
             test::log_lines(read_file(appdata_ + L"\\Brevant\\Corvane\\logs\\corvane.log"))) {
            texts.push_back(line.text);
        }
        return texts;
    }

    void expect_exit_zero() {
        const auto status = program.process().wait_exit(20s);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_EQ(*status, 0u);
    }

    TrayDriver program{card_program()};
    std::wstring appdata_;
    std::wstring errors_;
};

TEST_F(CardWindow, IsAFixedTopmostCentredWindowOfItsSize) {
    start();
    const HWND card = open_card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(window_text(card), L"Brevant, LLC");
    const LONG style = GetWindowLongW(card, GWL_STYLE);
    const LONG ex_style = GetWindowLongW(card, GWL_EXSTYLE);
    EXPECT_FALSE(style & WS_THICKFRAME) << "resizable";
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU) << "no close box";
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
    EXPECT_TRUE(ex_style & WS_EX_APPWINDOW) << "no taskbar button";
    EXPECT_FALSE(ex_style & WS_EX_TOOLWINDOW);

    RECT client{};
    GetClientRect(card, &client);
    EXPECT_EQ(client.right - client.left, 360);
    EXPECT_EQ(client.bottom - client.top, 468);

    RECT outer{};
    GetWindowRect(card, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(card, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    EXPECT_NEAR(outer.left - area.left, area.right - outer.right, 1) << "not centred across";
    EXPECT_NEAR(outer.top - area.top, area.bottom - outer.bottom, 1) << "not centred down";

    // The web view fills the client area and was given the page on the program's own origin.
    const HWND view = FindWindowExW(card, nullptr, DOUBLE_CLASS.c_str(), nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(to_utf8(window_text(view)), OWN_PAGE);
    RECT view_rect{};
    GetClientRect(view, &view_rect);
    EXPECT_EQ(view_rect.right, 360);
    EXPECT_EQ(view_rect.bottom, 468);
    EXPECT_TRUE(tray_icon_exists(program.tray()));
}

TEST_F(CardWindow, ClientAreaFollowsTheDisplayScale) {
    const ScopedLogPixels scale(144);
    start();
    const HWND card = open_card();
    ASSERT_NE(card, nullptr);
    RECT client{};
    GetClientRect(card, &client);
    EXPECT_EQ(client.right - client.left, 540);
    EXPECT_EQ(client.bottom - client.top, 702);
}

TEST_F(CardWindow, ASecondRequestRestoresTheOpenCardInsteadOfMakingAnother) {
    start();
    const HWND card = open_card();
    ASSERT_NE(card, nullptr);
    ShowWindow(card, SW_MINIMIZE);
    ASSERT_TRUE(wait_until([&] { return IsIconic(card) != FALSE; }));
    show_card();
    EXPECT_TRUE(wait_until([&] { return !IsIconic(card); })) << "still minimised";
    EXPECT_TRUE(IsWindowVisible(card));
    Sleep(300);
    EXPECT_EQ(cards(), std::vector<HWND>{card}) << "a second card was made";
}

TEST_F(CardWindow, ClosingTheCardEndsTheProgram) {
    struct Case {
        const char* how;
        std::function<void(CardWindow&, HWND)> close;
    };
    const std::vector<Case> cases = {
        {"close box",
         [](CardWindow&, HWND card) { PostMessageW(card, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4",
         [](CardWindow&, HWND card) {
             PostMessageW(card, WM_SYSKEYDOWN, VK_F4, 1u << 29);
             PostMessageW(card, WM_SYSKEYUP, VK_F4, (1u << 29) | (3u << 30));
         }},
        {"close_about from the page",
         [](CardWindow& test, HWND card) {
             test.page_call(card, OWN_PAGE, R"({"id":1,"cmd":"close_about"})");
         }},
        {"window.close() in the page",
         [](CardWindow&, HWND card) {
             const HWND view = FindWindowExW(card, nullptr, DOUBLE_CLASS.c_str(), nullptr);
             COPYDATASTRUCT data{2, 0, nullptr};
             SendMessageW(view, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        start(logged_start());
        const HWND card = open_card();
        ASSERT_NE(card, nullptr);
        c.close(*this, card);
        expect_exit_zero();
        EXPECT_FALSE(IsWindow(card));
        // One line says why the icon went, in the log (its last line) and on standard error.
        const auto texts = logged();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), LAST_WINDOW_LINE);
        EXPECT_EQ(errors(), LAST_WINDOW_LINE + "\r\n");
        program.stop();
    }
}

TEST_F(CardWindow, ALostWebViewClosesTheCardShowsTheSummaryAndTheProgramGoesOn) {
    const std::wstring errors = temp_file(L"card-lost-stderr.txt");
    DeleteFileW(errors.c_str());
    start(StartOptions{.stderr_file = errors});
    const HWND card = open_card();
    ASSERT_NE(card, nullptr);
    const HWND view = FindWindowExW(card, nullptr, DOUBLE_CLASS.c_str(), nullptr);
    ASSERT_NE(view, nullptr);
    COPYDATASTRUCT data{3, 0, nullptr};
    SendMessageW(view, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));

    HWND box = nullptr;
    ASSERT_TRUE(wait_until(
        [&] { return (box = message_box_of(program.process().id(), L"Brevant, LLC")); }));
    EXPECT_EQ(message_box_text(box).rfind(L"Brevant, LLC\n\nEmail: support@brevant.example", 0),
              0u);
    EXPECT_FALSE(IsWindow(card));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(
        wait_until([&] { return !message_box_of(program.process().id(), L"Brevant, LLC"); }));
    EXPECT_TRUE(program.process().running());
    EXPECT_TRUE(tray_icon_exists(program.tray()));
    EXPECT_EQ(read_file(errors), "contact window failed: the web view's browser process ended\r\n");

    EXPECT_NE(open_card(), nullptr) << "the next request did not make the card again";
    program.stop();
    DeleteFileW(errors.c_str());
}

TEST_F(CardWindow, QuitWhileTheCardIsOpenEndsWithZeroAndWritesNothing) {
    start(logged_start());
    ASSERT_NE(open_card(), nullptr);
    choose_from_menu({VK_UP, VK_RETURN});
    expect_exit_zero();
    const auto texts = logged();
    ASSERT_EQ(texts.size(), 1u) << "Quit writes no line: " << (texts.empty() ? "" : texts.back());
    EXPECT_EQ(texts[0].rfind("start: ", 0), 0u);
    EXPECT_EQ(errors(), "");
}

TEST_F(CardWindow, QuitWhileTheCardIsBeingMadeEndsQuietly) {
    const std::wstring errors = temp_file(L"card-quit-while-made-stderr.txt");
    DeleteFileW(errors.c_str());
    start(
        StartOptions{.stderr_file = errors, .environment = {{L"CORVANE_CARD_DOUBLE_SLOW", L"1"}}});
    show_card();
    // The card's window exists, hidden, while its web view is made.
    ASSERT_TRUE(wait_until(
        [&] { return !windows_of(program.process().id(), CARD_CLASS.c_str()).empty(); }));
    choose_from_menu({VK_UP, VK_RETURN});
    expect_exit_zero();
    EXPECT_EQ(read_file(errors), "") << "a failure line for a card nobody waits for";
    DeleteFileW(errors.c_str());
}

TEST_F(CardWindow, PageCallsReachTheCommandsOnlyFromTheOwnOrigin) {
    start();
    const HWND card = open_card();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(set_clipboard(L"before"));

    EXPECT_EQ(
        page_call(card, OWN_PAGE, R"({"id":1,"cmd":"get_contact_info"})"),
        R"({"id":1,"ok":true,"value":{"heading":"Brevant, LLC","email":"support@brevant.example",)"
        R"("phone":"800-555-0142","websiteUrl":"https://www.brevant.example",)"
        R"("websiteLabel":"www.brevant.example",)"
        R"("remoteSupportUrl":"https://brevant.remote-assist.example/",)"
        R"("remoteSupportLabel":"Click here","portalUrl":"https://portal.brevant.example",)"
        R"("portalLabel":"portal.brevant.example"}})");

    for (const std::string page :
         {"https://corvane-app.example.evil.test/", "https://evil.test/index.html",
          "file:///C:/index.html", "about:blank"}) {
        const std::string reply =
            page_call(card, page, R"({"id":2,"cmd":"copy_text","args":{"text":"stolen"}})");
        EXPECT_NE(reply.find(R"("ok":false)"), std::string::npos) << page << ": " << reply;
    }
    EXPECT_EQ(clipboard_text(), L"before") << "a foreign page reached the clipboard";

    EXPECT_EQ(page_call(card, OWN_PAGE, R"({"id":3,"cmd":"copy_text","args":{"text":"copied"}})"),
              R"({"id":3,"ok":true,"value":null})");
    EXPECT_EQ(clipboard_text(), L"copied");

    const std::string unknown = page_call(card, OWN_PAGE, R"({"id":4,"cmd":"Copy_text"})");
    EXPECT_NE(unknown.find(R"("ok":false)"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("not found"), std::string::npos) << unknown;
    EXPECT_EQ(page_call(card, OWN_PAGE, "not json"), "");
    EXPECT_TRUE(program.process().running());
}

}  // namespace
}  // namespace corvane::testing
