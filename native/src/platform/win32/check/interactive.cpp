#include "platform/win32/check/interactive.hpp"

#include "platform/win32/win32_api.hpp"

#include <tlhelp32.h>

#include <algorithm>
#include <set>
#include <string>

#include "base/log_file.hpp"
#include "check/machine_checks.hpp"
#include "core/provider.hpp"
#include "platform/win32/check/machine_probe.hpp"
#include "platform/win32/check/probes.hpp"
#include "platform/win32/library_loading.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::check::win32 {
namespace {

constexpr unsigned FIRST_WINDOW_WAIT_MS = 10000;
// The launcher holds a new window to its shape for up to ten attempts of 250 ms; later windows of
// the same click come within that time too.
constexpr unsigned SETTLE_MS = 5000;
constexpr unsigned TOOLTIP_WAIT_MS = 4000;
constexpr unsigned CARD_WAIT_MS = 30000;
constexpr int EXPECTED_WIDTH = 600;
constexpr int EXPECTED_HEIGHT = 800;
constexpr int SIZE_TOLERANCE = 16;
constexpr wchar_t CARD_CLASS[] = L"CorvaneCardWindow";
constexpr DWORD FIRST_WINDOWS_11_BUILD = 22000;

DWORD windows_build() {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    const auto get = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    return get != nullptr && get(&info) == 0 ? info.dwBuildNumber : 0;
}

std::wstring class_of(HWND window) {
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

DWORD process_of(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

struct IconTarget {
    bool found = false;
    RECT rect{};
    std::string why;
};

// Where to point at the icon: the shell's rectangle, or, in Wine's system tray window (which gives
// none), the one icon it shows.
IconTarget icon_target(const MachineState& state) {
    IconTarget target;
    if (!state.instance.running) {
        target.why = "no instance runs";
    } else if (!state.tray.icon_found) {
        target.why = "the notification area does not hold the icon";
    } else if (state.tray.icon && state.tray.visible_area &&
               !rect_inside(*state.tray.icon, *state.tray.visible_area)) {
        // Its rectangle then lies in the closed overflow; a click there would hit something else.
        target.why = "it is hidden in the overflow (the ^ button); pin it to the taskbar first";
    } else if (state.tray.icon) {
        target.found = true;
        target.rect = RECT{state.tray.icon->left, state.tray.icon->top, state.tray.icon->right,
                           state.tray.icon->bottom};
    } else if (const HWND area = FindWindowW(L"__winex11_standalone_tray", nullptr)) {
        std::vector<HWND> icons;
        for (HWND icon = GetWindow(area, GW_CHILD); icon != nullptr;
             icon = GetWindow(icon, GW_HWNDNEXT)) {
            if (class_of(icon) == L"__winex11_tray_icon" && IsWindowVisible(icon)) {
                icons.push_back(icon);
            }
        }
        if (icons.size() == 1 && GetWindowRect(icons.front(), &target.rect)) {
            target.found = true;
        } else {
            target.why = "Wine's system tray shows " + std::to_string(icons.size()) +
                         " icons and does not say which is the program's";
        }
    } else {
        target.why = state.tray.icon_unknown;
    }
    return target;
}

POINT centre(const RECT& rect) {
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

INPUT mouse_input(DWORD flags, POINT at = {}) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        const int width = std::max(2, GetSystemMetrics(SM_CXVIRTUALSCREEN));
        const int height = std::max(2, GetSystemMetrics(SM_CYVIRTUALSCREEN));
        input.mi.dx =
            static_cast<LONG>((static_cast<long long>(at.x - left) * 65535) / (width - 1));
        input.mi.dy =
            static_cast<LONG>((static_cast<long long>(at.y - top) * 65535) / (height - 1));
    }
    return input;
}

void move_to(POINT at) {
    INPUT move = mouse_input(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK, at);
    SendInput(1, &move, sizeof(INPUT));
}

void click(POINT at, int times, bool right = false) {
    move_to(at);
    std::vector<INPUT> inputs;
    for (int i = 0; i < times; ++i) {
        inputs.push_back(mouse_input(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN));
        inputs.push_back(mouse_input(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP));
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void pump(unsigned milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(50);
    }
}

struct WindowList {
    std::vector<HWND> found;
    const wchar_t* class_prefix = L"";
    DWORD process = 0;
    const std::set<DWORD>* processes = nullptr;  // when set, only windows of these
    bool unowned_only = false;
};

BOOL CALLBACK collect(HWND window, LPARAM context) noexcept {
    auto* list = reinterpret_cast<WindowList*>(context);
    if (!IsWindowVisible(window)) return TRUE;
    if (list->unowned_only && GetWindow(window, GW_OWNER) != nullptr) return TRUE;
    if (list->process != 0 && process_of(window) != list->process) return TRUE;
    if (list->processes != nullptr && list->processes->count(process_of(window)) == 0) return TRUE;
    if (class_of(window).rfind(list->class_prefix, 0) != 0) return TRUE;
    try {
        list->found.push_back(window);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

std::vector<HWND> visible_windows(const wchar_t* class_prefix, DWORD process = 0,
                                  bool unowned_only = false) {
    WindowList list;
    list.class_prefix = class_prefix;
    list.process = process;
    list.unowned_only = unowned_only;
    EnumWindows(&collect, reinterpret_cast<LPARAM>(&list));
    return list.found;
}

// The processes the program started, and the ones those started (the browser on the program's
// profile is one); never the program itself.
std::set<DWORD> started_by(DWORD program) {
    std::set<DWORD> found;
    if (program == 0) return found;
    const UniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return found;
    std::vector<std::pair<DWORD, DWORD>> parents;  // process, its parent
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        parents.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
    }
    std::set<DWORD> reached{program};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [process, parent] : parents) {
            if (reached.count(parent) != 0 && reached.insert(process).second) grew = true;
        }
    }
    reached.erase(program);
    return reached;
}

// The app windows the program's clicks opened: visible, unowned top-level windows of the
// browsers' window class that belong to a process the program started. A browser the user runs
// on their own (an Edge window, an installed web app) is never counted, nor closed.
std::vector<HWND> portal_windows(DWORD program) {
    const std::set<DWORD> processes = started_by(program);
    WindowList list;
    list.class_prefix = L"Chrome_WidgetWin";
    list.processes = &processes;
    list.unowned_only = true;
    EnumWindows(&collect, reinterpret_cast<LPARAM>(&list));
    return list.found;
}

// The portal windows that appear after an action: waits for the first, then until none has come
// for a while.
std::vector<HWND> new_portal_windows(const std::vector<HWND>& before, DWORD program) {
    const std::set<HWND> old(before.begin(), before.end());
    std::vector<HWND> fresh;
    const ULONGLONG started = GetTickCount64();
    ULONGLONG last_change = started;
    while (true) {
        std::vector<HWND> now;
        for (const HWND window : portal_windows(program)) {
            if (old.count(window) == 0) now.push_back(window);
        }
        if (now != fresh) {
            fresh = now;
            last_change = GetTickCount64();
        }
        const ULONGLONG at = GetTickCount64();
        if (fresh.empty() && at - started >= FIRST_WINDOW_WAIT_MS) break;
        if (!fresh.empty() && at - last_change >= SETTLE_MS) break;
        pump(100);
    }
    return fresh;
}

unsigned dpi_of(HWND window) {
    using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto dpi_for_monitor = [] {
        const HMODULE shcore = shell::win32::load_system_library(L"shcore.dll");
        return shcore == nullptr ? nullptr
                                 : reinterpret_cast<DpiForMonitor>(reinterpret_cast<void*>(
                                       GetProcAddress(shcore, "GetDpiForMonitor")));
    }();
    UINT x = 96;
    UINT y = 96;
    if (dpi_for_monitor == nullptr ||
        FAILED(dpi_for_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0, &x, &y)) ||
        x == 0) {
        return 96;
    }
    return x;
}

// "600x800 logical (900x1200 physical at 150 % (144 dpi))"; `right` tells whether it is the app
// window's size.
std::string window_size(HWND window, bool& right) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const unsigned dpi = dpi_of(window);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int logical_width =
        static_cast<int>((static_cast<long long>(width) * 96 + dpi / 2) / dpi);
    const int logical_height =
        static_cast<int>((static_cast<long long>(height) * 96 + dpi / 2) / dpi);
    right = std::abs(logical_width - EXPECTED_WIDTH) <= SIZE_TOLERANCE &&
            std::abs(logical_height - EXPECTED_HEIGHT) <= SIZE_TOLERANCE;
    return std::to_string(logical_width) + "x" + std::to_string(logical_height) + " logical (" +
           std::to_string(width) + "x" + std::to_string(height) + " physical at " +
           scale_text(dpi) + ")";
}

void close_windows(const std::vector<HWND>& windows) {
    for (const HWND window : windows) PostMessageW(window, WM_CLOSE, 0, 0);
    const ULONGLONG end = GetTickCount64() + 10000;
    while (GetTickCount64() < end &&
           std::any_of(windows.begin(), windows.end(), [](HWND w) { return IsWindow(w); })) {
        pump(100);
    }
}

CheckLine count_click(const std::string& name, POINT at, int clicks, DWORD program) {
    const auto before = portal_windows(program);
    click(at, clicks);
    const auto fresh = new_portal_windows(before, program);
    std::string evidence =
        std::to_string(fresh.size()) +
        (fresh.size() == 1 ? " portal window appeared" : " portal windows appeared");
    bool all_right = true;
    for (const HWND window : fresh) {
        bool right = false;
        evidence += "; " + window_size(window, right);
        all_right = all_right && right;
    }
    close_windows(fresh);
    evidence += " (closed again)";
    if (fresh.size() == 1 && all_right) return ok(name, evidence);
    if (fresh.empty()) return problem(name, evidence + ": the ticket list did not open");
    if (fresh.size() > 1) return problem(name, evidence + ": one ticket list was expected");
    return problem(name, evidence + ": the app window should measure 600x800 logical pixels");
}

CheckLine hover(POINT at) {
    move_to(at);
    const ULONGLONG end = GetTickCount64() + TOOLTIP_WAIT_MS;
    std::string seen;
    bool tooltips = false;
    while (GetTickCount64() < end) {
        for (const HWND tip : visible_windows(L"tooltips_class32")) {
            wchar_t text[256] = {};
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(tip, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text),
                                SMTO_ABORTIFHUNG, 500, &ignored);
            const std::string shown = to_utf8(text);
            if (shown.find(APP_TITLE) != std::string::npos) {
                return ok("icon tooltip", "the shell shows \"" + shown + "\"");
            }
            if (!shown.empty()) seen = shown;
            tooltips = true;
        }
        pump(100);
    }
    if (!seen.empty()) {
        return problem("icon tooltip", "the tooltip shown reads \"" + seen + "\", not \"" +
                                           std::string(APP_TITLE) + "\"");
    }
    if (tooltips) {
        return ok("icon tooltip",
                  "a tooltip appeared (its text cannot be read from outside the "
                  "shell: it should read \"" +
                      std::string(APP_TITLE) + "\")");
    }
    if (windows_build() >= FIRST_WINDOWS_11_BUILD) {
        return not_checked("icon tooltip",
                           "Windows 11 draws the notification area's tooltips inside the taskbar, "
                           "where no other program sees them: look whether hovering the icon "
                           "shows \"" +
                               std::string(APP_TITLE) + "\"");
    }
    return problem("icon tooltip", "no tooltip appeared within 4 seconds of hovering");
}

// A web view inside the card is a child window of another process (the runtime's).
bool has_web_view(HWND card) {
    struct Search {
        DWORD card_process;
        bool found = false;
    } search{process_of(card)};
    EnumChildWindows(
        card,
        [](HWND child, LPARAM context) noexcept -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            if (process_of(child) != s->card_process || class_of(child).rfind(L"Chrome_", 0) == 0) {
                s->found = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

CheckLine open_card(const MachineState& state, POINT at, const std::string& wine) {
    const DWORD process = state.instance.window_process.value_or(0);
    click(at, 1, true);
    HWND menu = nullptr;
    const ULONGLONG menu_end = GetTickCount64() + 5000;
    while (menu == nullptr && GetTickCount64() < menu_end) {
        const auto menus = visible_windows(L"#32768", process);
        menu = menus.empty() ? nullptr : menus.front();
        if (menu == nullptr) pump(100);
    }
    if (menu == nullptr) return problem("contact card", "the icon's menu did not open");
    // "Show contact card": the last entry of "Contact info", the third entry.
    for (const int key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_UP, VK_RETURN}) {
        PostMessageW(menu, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
        PostMessageW(menu, WM_KEYUP, static_cast<WPARAM>(key), 1 | (1u << 30) | (1u << 31));
    }
    const std::wstring title = to_utf16(COMPANY_NAME);
    const ULONGLONG end = GetTickCount64() + CARD_WAIT_MS;
    while (GetTickCount64() < end) {
        for (const HWND box : visible_windows(L"#32770", process)) {
            wchar_t text[128] = {};
            GetWindowTextW(box, text, 128);
            if (title != text) continue;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            const std::string what =
                "no web view: the program showed its contact box instead (closed again)";
            return wine.empty()
                       ? problem("contact card", what +
                                                     "; see the log file's "
                                                     "\"contact window failed\" line")
                       : not_checked("contact card",
                                     "Wine " + wine + " runs no WebView2 runtime: " + what);
        }
        const auto cards = visible_windows(CARD_CLASS, process);
        if (!cards.empty()) {
            // The page needs a moment to come up inside the card.
            const ULONGLONG view_end = GetTickCount64() + 5000;
            bool view = has_web_view(cards.front());
            while (!view && GetTickCount64() < view_end) {
                pump(100);
                view = has_web_view(cards.front());
            }
            bool unused = false;
            const std::string size = window_size(cards.front(), unused);
            // Closing the card, the program's last window, would end the program, and starting
            // it again from here would start it as the check's child (with the check's rights)
            // and rewrite its login entry: the card is left for the technician to close.
            const std::string after =
                "; left open: close it when done (that ends Corvane, as closing the card does; "
                "start it again from the Start menu)";
            return view ? ok("contact card", "the card (" + size + ") shows a web view" + after)
                        : problem("contact card",
                                  "the card (" + size + ") opened without a web view" + after +
                                      "; see the log file's \"contact window failed\" line");
        }
        pump(100);
    }
    return problem("contact card", "neither the card nor its contact box appeared within 30 s");
}

// What lies under the point, when it is not the notification area (or Wine's system tray): its
// window's class and process; empty when the point belongs to the notification area.
std::string covering_window(POINT at) {
    const HWND under = WindowFromPoint(at);
    if (under == nullptr) return "nothing (no window at that point)";
    const HWND top = GetAncestor(under, GA_ROOT);
    const std::wstring name = class_of(top == nullptr ? under : top);
    for (const wchar_t* area :
         {L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd", L"NotifyIconOverflowWindow",
          L"TopLevelWindowForOverflowXamlIsland", L"__winex11_standalone_tray",
          L"__winex11_tray_icon", L"tooltips_class32"}) {
        if (name == area) return {};
    }
    wchar_t title[128] = {};
    GetWindowTextW(top == nullptr ? under : top, title, 128);
    return "a window of class " + to_utf8(name) +
           (title[0] != L'\0' ? " (\"" + to_utf8(title) + "\")" : std::string()) + " of process " +
           std::to_string(process_of(under));
}

// One line in the program's log at the start and at the end of the clicks, so that the plain
// check does not take what the clicks caused for the user's failures.
void mark_in_log(std::string_view text) {
    auto os = make_system_log_file_os();
    const std::string folder = os->log_folder();
    if (folder.empty() || !os->create_folders(folder)) return;
    (void)append_log_line(*os, folder, format_log_line(os->now(), os->process_id(), text));
}

// Whether a click may be sent now: the point still shows the notification area and the program
// answers (a click queued to a hung program would act after the check). The reason when not.
std::string click_refusal(POINT at) {
    if (const std::string covered = covering_window(at); !covered.empty()) {
        return "could not click the icon: " + covered +
               " lies over it; move that window away and run the check again";
    }
    if (!window_answers(find_handover_window())) {
        return "the program did not answer within 2 seconds, so no click was sent (it would act "
               "after the check); see the hand-over window line";
    }
    return {};
}

}  // namespace

std::vector<CheckLine> run_interactive_checks(const MachineState& state) {
    const IconTarget target = icon_target(state);
    const std::string wine = wine_version();
    std::vector<CheckLine> lines;
    if (!target.found) {
        for (const char* name :
             {"icon tooltip", "one click", "double click", "Enter on the icon", "contact card"}) {
            lines.push_back(not_checked(name, "the icon cannot be pointed at: " + target.why));
        }
        return lines;
    }
    POINT pointer{};
    GetCursorPos(&pointer);
    const POINT at = centre(target.rect);
    const DWORD program = state.instance.window_process.value_or(0);
    mark_in_log(INTERACTIVE_START_LINE);
    // Each step looks again before it acts; once one may not, the rest are not tried either.
    std::string refused;
    const auto step = [&](const char* name, const auto& act) {
        if (refused.empty()) refused = click_refusal(at);
        lines.push_back(refused.empty() ? act() : not_checked(name, refused));
    };
    step("icon tooltip", [&] { return hover(at); });
    step("one click", [&] { return count_click("one click", at, 1, program); });
    step("double click", [&] { return count_click("double click", at, 2, program); });
    // The shell gives the keyboard focus to an icon only from its own keyboard navigation (Win+B,
    // then the arrow keys), and which icon it lands on cannot be seen from outside.
    lines.push_back(not_checked(
        "Enter on the icon",
        wine.empty() ? "the shell does not tell which icon has the keyboard focus; press Win+B, "
                       "move to the icon with the arrow keys and press Enter by hand"
                     : "Wine's system tray takes no keyboard focus"));
    step("contact card", [&] { return open_card(state, at, wine); });
    SetCursorPos(pointer.x, pointer.y);
    mark_in_log(INTERACTIVE_END_LINE);
    return lines;
}

}  // namespace corvane::check::win32
