// The tray program asked to end by Windows under Wine: logoff and shutdown, and an installer's
// Restart Manager closing it for an upgrade or a removal, whatever the program has open.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows/program_driver.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

const std::wstring HANDOVER_CLASS = L"example.brevant.corvane.supporttray-sic";
const std::wstring CARD_CLASS = L"CorvaneCardWindow";
const std::string CLOSE_APP_LINE =
    "Windows asked the program to close (an installation needs its files); it ends";
const std::string SESSION_LINE = "the session ends (logoff or shutdown); the program ends";
const std::string CLOSE_LINE = "the program was asked to close; it ends";

// The tray menu's path to "Show contact card".
const std::vector<WORD> SHOW_CARD = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_UP, VK_RETURN};

std::wstring card_program() {
    return build_file("bin/brevant-portal-tray-card-double.exe");
}

LRESULT send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 5000, &answer)) {
        return -1;  // not answered: the window (or its process) went away meanwhile
    }
    return static_cast<LRESULT>(answer);
}

// What the program has open when the request comes.
enum class Open { card, message_box, menu, nothing };
// Whom the request goes to.
enum class Target { every_window, tray_window, handover_window };

struct Request {
    const char* what;
    Open open;
    Target target;
    bool ask_first;  // WM_QUERYENDSESSION before WM_ENDSESSION
    UINT message;    // WM_ENDSESSION or WM_CLOSE
    LPARAM flags;    // ENDSESSION_CLOSEAPP for the Restart Manager, 0 at logoff
    std::string line;
};

class SessionEnd : public ::testing::Test {
  protected:
    ::testing::AssertionResult start_with(Open open) {
        program =
            std::make_unique<TrayDriver>(open == Open::card ? card_program() : program_path());
        DeleteFileW(errors.c_str());
        if (auto started = program->start(StartOptions{.stderr_file = errors}); !started) {
            return started;
        }
        const DWORD pid = program->process().id();
        switch (open) {
            case Open::card:
                if (auto chosen = program->choose_from_menu(SHOW_CARD); !chosen) return chosen;
                if (!wait_until(
                        [&] { return !windows_of(pid, CARD_CLASS.c_str(), true).empty(); })) {
                    return ::testing::AssertionFailure() << "the card did not open";
                }
                break;
            case Open::message_box:
                // No web view runtime beside the program: the card's fallback box, a modal loop.
                if (auto chosen = program->choose_from_menu(SHOW_CARD); !chosen) return chosen;
                if (!wait_until([&] { return message_box_of(pid, L"Brevant, LLC") != nullptr; })) {
                    return ::testing::AssertionFailure() << "the fallback box did not open";
                }
                break;
            case Open::menu:
                post_tray_mouse(program->tray(), WM_RBUTTONDOWN);
                post_tray_mouse(program->tray(), WM_RBUTTONUP);
                if (!wait_until([&] { return popup_menu_of(pid) != nullptr; })) {
                    return ::testing::AssertionFailure() << "the menu did not open";
                }
                break;
            case Open::nothing:
                break;
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<HWND> targets(Target target) const {
        const DWORD pid = program->process().id();
        switch (target) {
            case Target::every_window:
                return windows_of(pid, nullptr);
            case Target::tray_window:
                return {program->tray()};
            case Target::handover_window:
                return windows_of(pid, HANDOVER_CLASS.c_str());
        }
        return {};
    }

    const std::wstring errors = temp_file(L"session-end-stderr.txt");
    std::unique_ptr<TrayDriver> program;
};

TEST_F(SessionEnd, EveryWayWindowsAsksEndsTheProgramAtOnceWithStatusZeroAndALine) {
    const std::vector<Request> requests = {
        {"Restart Manager, card open", Open::card, Target::every_window, true, WM_ENDSESSION,
         ENDSESSION_CLOSEAPP, CLOSE_APP_LINE},
        {"Restart Manager, message box open", Open::message_box, Target::every_window, true,
         WM_ENDSESSION, ENDSESSION_CLOSEAPP, CLOSE_APP_LINE},
        {"logoff, card open", Open::card, Target::every_window, true, WM_ENDSESSION, 0,
         SESSION_LINE},
        {"logoff, menu open", Open::menu, Target::tray_window, true, WM_ENDSESSION, 0,
         SESSION_LINE},
        {"logoff to the hand-over window, message box open", Open::message_box,
         Target::handover_window, false, WM_ENDSESSION, 0, SESSION_LINE},
        {"WM_CLOSE to the tray window, card open", Open::card, Target::tray_window, false, WM_CLOSE,
         0, CLOSE_LINE},
        {"WM_CLOSE to the hand-over window, message box open", Open::message_box,
         Target::handover_window, false, WM_CLOSE, 0, CLOSE_LINE},
        {"WM_CLOSE to the tray window, menu open", Open::menu, Target::tray_window, false, WM_CLOSE,
         0, CLOSE_LINE},
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request.what);
        ASSERT_TRUE(start_with(request.open));
        const auto windows = targets(request.target);
        ASSERT_FALSE(windows.empty());
        if (request.ask_first) {
            for (const HWND window : windows) {
                wchar_t name[64] = {};
                GetClassNameW(window, name, 64);
                const LRESULT agreed = send(window, WM_QUERYENDSESSION, 0, request.flags);
                // Windows of the system's own classes (a message box, the IME) answer as they do.
                if (name[0] != L'#' && std::wstring(name) != L"IME") {
                    EXPECT_EQ(agreed, TRUE) << "refused by a window of class " << name;
                }
            }
        }
        for (const HWND window : windows) {
            if (!IsWindow(window)) break;
            send(window, request.message, request.message == WM_ENDSESSION ? TRUE : 0,
                 request.flags);
        }
        const auto status = program->process().wait_exit(5s);
        ASSERT_TRUE(status.has_value()) << "still running 5 s after the request";
        EXPECT_EQ(*status, 0u);
        // Last, and once (the fallback box's own line comes before it).
        const std::string written = read_file(errors);
        EXPECT_TRUE(written.ends_with("\n" + request.line + "\r\n") ||
                    written == request.line + "\r\n")
            << written;
        program->stop();
    }
    DeleteFileW(errors.c_str());
}

TEST_F(SessionEnd, ASessionEndSomeoneElseCancelledLeavesTheProgramRunning) {
    ASSERT_TRUE(start_with(Open::nothing));
    for (const HWND window : targets(Target::every_window)) {
        send(window, WM_QUERYENDSESSION, 0, 0);
        send(window, WM_ENDSESSION, FALSE, 0);
    }
    // The icon answers a click as before: the program went on.
    UrlRecorder recorder;
    post_tray_mouse(program->tray(), WM_LBUTTONUP);
    EXPECT_EQ(recorder.wait_lines(1).size(), 1u);
    EXPECT_TRUE(program->process().running());
    EXPECT_TRUE(tray_icon_exists(program->tray()));
    program->stop();
    DeleteFileW(errors.c_str());
}

}  // namespace
}  // namespace corvane::testing
