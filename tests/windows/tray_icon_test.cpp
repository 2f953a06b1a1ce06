// The tray icon host in this process: its own removal (Wine also takes an icon away some time after
// its window is destroyed, so a check after the program ended cannot tell the two apart; right
// after the removal returns, only the program's own NIM_DELETE has taken the icon away already),
// and, in front of a notification area as strict as Windows' own, what each of the user's gestures
// gives, the tooltip and the image it gives the notification area at each display scale.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "base/diagnostics.hpp"
#include "platform/win32/dpi_awareness.hpp"
#include "platform/win32/tray_icon.hpp"
#include "platform/win32/tray_image.hpp"
#include "support/fake_shell.hpp"
#include "tray/default_icon.hpp"
#include "tray/tray_menu.hpp"
#include "windows/program_driver.hpp"
#include "windows/strict_notification_area.hpp"

namespace corvane::testing {
namespace {

using shell::win32::TRAY_ICON_NUMBER;

shell::TrayIcon test_icon() {
    shell::TrayIcon icon;
    icon.id = "main";
    icon.image = default_window_icon();
    icon.tooltip = "Tray icon test";
    icon.menu.kind = shell::MenuEntryKind::submenu;
    icon.menu.children = {{shell::MenuEntryKind::item, "quit", "Quit", true, {}}};
    icon.menu_on_left_click = false;
    icon.on_menu = [](std::string_view) {};
    icon.on_event = [](const shell::TrayIconEvent&) {};
    return icon;
}

// An icon's image as 32-bit BGRA rows, top to bottom.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
};

IconPixels icon_pixels(HICON icon) {
    IconPixels out;
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) return out;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = bitmap.bmWidth;
    header.biHeight = -bitmap.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    out.bgra.resize(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight * 4);
    const HDC screen = GetDC(nullptr);
    if (GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(bitmap.bmHeight), out.bgra.data(),
                  reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) == bitmap.bmHeight) {
        out.width = bitmap.bmWidth;
        out.height = bitmap.bmHeight;
    }
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return out;
}

// The icon file's own image of `size`, box-filtered down to `scaled` pixels.
IconPixels icon_file_image(int size, int scaled) {
    const std::wstring file = windows_path(CORVANE_ICON_FILE);
    const auto icon = static_cast<HICON>(
        LoadImageW(nullptr, file.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
    IconPixels full = icon_pixels(icon);
    if (icon != nullptr) DestroyIcon(icon);
    if (full.width != size || scaled == size) return full;
    IconPixels out{scaled, scaled, std::vector<std::uint8_t>(std::size_t(scaled) * scaled * 4)};
    for (int y = 0; y < scaled; ++y) {
        for (int x = 0; x < scaled; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                int count = 0;
                for (int sy = y * size / scaled; sy < (y + 1) * size / scaled; ++sy) {
                    for (int sx = x * size / scaled; sx < (x + 1) * size / scaled; ++sx) {
                        sum += full.bgra[(std::size_t(sy) * size + sx) * 4 + c];
                        ++count;
                    }
                }
                out.bgra[(std::size_t(y) * scaled + x) * 4 + c] =
                    static_cast<std::uint8_t>(count > 0 ? sum / count : 0);
            }
        }
    }
    return out;
}

// The mean difference per channel of two images of one size.
double mean_difference(const IconPixels& a, const IconPixels& b) {
    if (a.bgra.size() != b.bgra.size() || a.bgra.empty()) return 255;
    double total = 0;
    for (std::size_t i = 0; i < a.bgra.size(); ++i) total += std::abs(a.bgra[i] - b.bgra[i]);
    return total / static_cast<double>(a.bgra.size());
}

// Today's 16 × 16 image as the shell gets it: the built-in RGBA image in BGRA order.
std::vector<std::uint8_t> default_icon_bgra() {
    std::vector<std::uint8_t> bgra = default_window_icon().pixels;
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return bgra;
}

struct NotifyCall {
    DWORD action = 0;
    IconPixels image;  // for adds and modifies that carry an icon
};

struct TrayRun {
    std::function<UINT()> dpi = {};
    StrictNotificationArea::Delivery delivery = StrictNotificationArea::Delivery::posted;
    // The program's own icon, menu and handlers (built by the program's code on a recording
    // shell) instead of the test's icon.
    bool program_icon = false;
    // How long opening a page takes (a browser start holds the program that long).
    std::chrono::milliseconds page_takes{0};
    StrictNotificationArea::DoubleClicks double_clicks = StrictNotificationArea::DoubleClicks::told;
    // Faults the notification area meets from the first request on.
    std::function<void(StrictNotificationArea&)> prepare = {};
    // The retry's pace and patience; the program's own unless set.
    std::chrono::milliseconds retry_interval = shell::win32::TRAY_RETRY_INTERVAL;
    std::chrono::milliseconds wait_for_taskbar = shell::win32::TRAY_WAIT_FOR_TASKBAR;
};

// A tray host as the program runs it: on a thread with a message loop of its own (a menu blocks
// the thread that shows it), in front of the strict notification area, its calls recorded.
class RecordedTray {
  public:
    explicit RecordedTray(TrayRun run = {}) : area_(run.delivery, run.double_clicks) {
        if (run.prepare) run.prepare(area_);
        actions_.launch_portal_page = [this, takes = run.page_takes](std::string_view url) {
            std::this_thread::sleep_for(takes);
            const std::lock_guard lock(mutex_);
            pages_.emplace_back(url);
        };
        actions_.open_in_default_browser = [this](std::string_view url) {
            const std::lock_guard lock(mutex_);
            pages_.emplace_back(url);
        };
        actions_.set_clipboard_text = [](std::string_view) -> Status { return Ok{}; };
        thread_ = std::thread([this, run = std::move(run)] { this->run(run); });
        wait_until([&] { return ready_.load(); });
    }
    ~RecordedTray() {
        // A menu left open by a failed check would hold the thread for ever.
        wait_until([] {
            const HWND menu = popup_menu_of(GetCurrentProcessId());
            if (menu != nullptr) press_keys(menu, {VK_ESCAPE});
            return menu == nullptr;
        });
        PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }

    bool created() const { return created_; }
    HWND window() const { return window_; }
    StrictNotificationArea& area() { return area_; }
    std::vector<NotifyCall> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<shell::TrayIconEvent> events() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> chosen() const {
        const std::lock_guard lock(mutex_);
        return chosen_;
    }
    // The pages the program's handlers opened.
    std::vector<std::string> pages() const {
        const std::lock_guard lock(mutex_);
        return pages_;
    }
    bool called(DWORD action) const {
        const auto all = calls();
        return std::any_of(all.begin(), all.end(),
                           [&](const NotifyCall& call) { return call.action == action; });
    }
    // What a hovering user sees over the icon.
    std::optional<std::wstring> hover() const { return area_.hover(window_, TRAY_ICON_NUMBER); }
    bool perform(TrayGesture gesture, POINT icon_at) {
        for (const TrayInput& input : tray_gesture_inputs(gesture)) {
            if (input.event == WM_MOUSEMOVE) ++moves_sent_;
        }
        return area_.perform(window_, TRAY_ICON_NUMBER, gesture, icon_at);
    }
    // Sends a pointer move after everything else: once the program has reported every move so
    // far, all input before the last has been handled.
    void send_marker() {
        ++moves_sent_;
        POINT pointer{};
        GetCursorPos(&pointer);
        post_tray_event(window_, WM_MOUSEMOVE, pointer);
    }
    bool all_handled() const {
        const auto all = events();
        return static_cast<std::size_t>(
                   std::count_if(all.begin(), all.end(), [](const shell::TrayIconEvent& event) {
                       return event.kind == shell::TrayEventKind::move;
                   })) == moves_sent_;
    }

  private:
    void run(const TrayRun& run) {
        thread_id_ = GetCurrentThreadId();
        shell::win32::TrayOptions options;
        options.dpi = run.dpi;
        options.retry_interval = run.retry_interval;
        options.wait_for_taskbar = run.wait_for_taskbar;
        options.notify_icon = [this](DWORD action, NOTIFYICONDATAW* data) {
            NotifyCall call{action, {}};
            if ((action == NIM_ADD || action == NIM_MODIFY) && (data->uFlags & NIF_ICON) != 0) {
                call.image = icon_pixels(data->hIcon);
            }
            {
                const std::lock_guard lock(mutex_);
                calls_.push_back(std::move(call));
            }
            return area_.notify(action, data);
        };
        shell::win32::TrayHost host(std::move(options));
        auto icon = run.program_icon ? program_icon() : test_icon();
        auto handle_event = std::move(icon.on_event);
        icon.on_event = [this, handle_event](const shell::TrayIconEvent& event) {
            {
                const std::lock_guard lock(mutex_);
                events_.push_back(event);
            }
            if (handle_event) handle_event(event);
        };
        auto handle_menu = std::move(icon.on_menu);
        icon.on_menu = [this, handle_menu](std::string_view id) {
            {
                const std::lock_guard lock(mutex_);
                chosen_.emplace_back(id);
            }
            if (handle_menu) handle_menu(id);
        };
        created_ = host.create(std::move(icon)).ok();
        window_ = tray_window_of(GetCurrentProcessId());
        ready_ = true;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // The icon as the program's start-up builds it.
    shell::TrayIcon program_icon() {
        shell_.context = shell::AppContext{nullptr, &default_window_icon()};
        const App app{shell_, actions_};
        auto menu = build_tray_menu(app);
        if (!menu || !build_tray_icon(app, std::move(menu).value()) || !shell_.tray) return {};
        return *shell_.tray;
    }

    StrictNotificationArea area_;
    shell::FakeShell shell_;
    AppActions actions_;
    std::thread thread_;
    std::atomic<DWORD> thread_id_ = 0;
    std::atomic<bool> ready_ = false;
    std::atomic<bool> created_ = false;
    std::atomic<HWND> window_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<NotifyCall> calls_;
    std::vector<shell::TrayIconEvent> events_;
    std::vector<std::string> chosen_;
    std::vector<std::string> pages_;
    std::size_t moves_sent_ = 0;
};

HWND own_menu() {
    return popup_menu_of(GetCurrentProcessId());
}

TEST(TrayIcon, RemovingItTakesItOutOfTheNotificationAreaAtOnce) {
    for (const bool by_destructor : {false, true}) {
        SCOPED_TRACE(by_destructor ? "the owner ends" : "remove()");
        const int before = shown_tray_icons();
        {
            shell::win32::TrayHost host;
            ASSERT_TRUE(host.create(test_icon()).ok());
            ASSERT_TRUE(wait_until([&] { return shown_tray_icons() == before + 1; }));
            if (!by_destructor) {
                host.remove();
                EXPECT_EQ(shown_tray_icons(), before);
                EXPECT_FALSE(host.exists());
            }
        }
        EXPECT_EQ(shown_tray_icons(), before);
    }
}

TEST(TrayIcon, KeyboardUsersOpenTheTicketListAndTheMenuAtTheIcon) {
    RecordedTray tray;
    ASSERT_TRUE(tray.created());
    ASSERT_NE(tray.window(), nullptr);
    ASSERT_TRUE(tray.called(NIM_SETVERSION));
    const POINT icon_at{400, 300};
    SetCursorPos(40, 40);  // far from the icon: the menu must not follow the pointer

    // Enter on the focused icon, or on the icon under the pointer, acts as a left click; it
    // opens no menu (the left button does not).
    for (const UINT key : {NIN_KEYSELECT, NIN_SELECT}) {
        const std::size_t before = tray.events().size();
        // Two presses, not the two halves of one: further apart than a double click.
        if (key == NIN_SELECT) Sleep(2 * GetDoubleClickTime());
        post_tray_event(tray.window(), key, icon_at);
        ASSERT_TRUE(wait_until([&] { return tray.events().size() == before + 1; }));
        const auto event = tray.events().back();
        EXPECT_EQ(event.kind, shell::TrayEventKind::click);
        EXPECT_EQ(event.button, shell::MouseButton::left);
        EXPECT_EQ(event.state, shell::ButtonState::up);
        EXPECT_EQ(own_menu(), nullptr);
    }

    // Shift+F10 or the menu key: the menu at the icon; Esc gives the focus back to the area.
    post_tray_event(tray.window(), WM_CONTEXTMENU, icon_at);
    HWND menu = nullptr;
    ASSERT_TRUE(wait_until([&] { return (menu = own_menu()) != nullptr; }));
    RECT shown{};
    GetWindowRect(menu, &shown);
    EXPECT_LE(std::abs(shown.left - icon_at.x), 2) << shown.left;
    EXPECT_LE(std::abs(shown.top - icon_at.y), 2) << shown.top;
    EXPECT_FALSE(tray.called(NIM_SETFOCUS));
    press_keys(menu, {VK_ESCAPE});
    EXPECT_TRUE(wait_until([&] { return tray.called(NIM_SETFOCUS); }));
    EXPECT_TRUE(wait_until([&] { return own_menu() == nullptr; }));
    EXPECT_TRUE(tray.chosen().empty());
}

TEST(TrayIcon, MouseClicksKeepTheirMeaning) {
    RecordedTray tray;
    ASSERT_TRUE(tray.created());
    // The shell's left click ends with NIN_SELECT: one release, not two.
    post_tray_mouse(tray.window(), WM_LBUTTONDOWN);
    post_tray_mouse(tray.window(), WM_MOUSEMOVE);
    post_tray_mouse(tray.window(), WM_LBUTTONUP);
    post_tray_mouse(tray.window(), WM_MBUTTONDOWN);  // handled after the NIN_SELECT before it
    ASSERT_TRUE(wait_until([&] { return tray.events().size() == 4; }));
    const auto clicks = tray.events();
    EXPECT_EQ(clicks[2].button, shell::MouseButton::left);
    EXPECT_EQ(clicks[2].state, shell::ButtonState::up);
    EXPECT_EQ(clicks[3].button, shell::MouseButton::middle);

    // The shell's right click: the release, then WM_CONTEXTMENU at the pointer.
    post_tray_mouse(tray.window(), WM_RBUTTONDOWN);
    post_tray_mouse(tray.window(), WM_RBUTTONUP);
    HWND menu = nullptr;
    ASSERT_TRUE(wait_until([&] { return (menu = own_menu()) != nullptr; }));
    press_keys(menu, {VK_DOWN, VK_RETURN});
    ASSERT_TRUE(wait_until([&] { return !tray.chosen().empty(); }));
    EXPECT_EQ(tray.chosen(), std::vector<std::string>{"quit"});
    // A mouse move after the click is handled only once no second menu holds the thread.
    post_tray_mouse(tray.window(), WM_MOUSEMOVE);
    ASSERT_TRUE(wait_until([&] { return tray.events().size() == 7; }));
    EXPECT_EQ(own_menu(), nullptr) << "a second menu opened";
    EXPECT_FALSE(tray.called(NIM_SETFOCUS));
    const auto events = tray.events();
    EXPECT_EQ(events[5].button, shell::MouseButton::right);
    EXPECT_EQ(events[5].state, shell::ButtonState::up);
}

const std::string TICKETS = "https://portal.brevant.example/tickets";

// What the user got from the program after the last input so far: the menus that opened (each
// dismissed with Esc at once) and where, once every input before has been handled.
struct Outcome {
    std::vector<POINT> menus;
};

// `menu_keys` are pressed in every menu that opens: Esc dismisses it, others choose an entry.
void settle(RecordedTray& tray, Outcome& outcome,
            const std::vector<WORD>& menu_keys = {VK_ESCAPE}) {
    // A menu on the way holds the program until it is dismissed.
    tray.send_marker();
    ASSERT_TRUE(wait_until([&] {
        if (const HWND menu = own_menu()) {
            RECT shown{};
            GetWindowRect(menu, &shown);
            outcome.menus.push_back({shown.left, shown.top});
            // A choice may pass through a submenu: it is made once the program has it.
            const bool chooses = menu_keys.back() == VK_RETURN;
            const std::size_t chosen = tray.chosen().size();
            press_keys(menu, menu_keys);
            EXPECT_TRUE(wait_until(
                [&] { return own_menu() != menu && (!chooses || tray.chosen().size() > chosen); }));
        }
        return tray.all_handled() && own_menu() == nullptr;
    }));
}

bool same_place(POINT a, POINT b) {
    return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2;
}

// Faults a busy notification area meets.
struct PlannedFault {
    DWORD action;
    int count;
    StrictNotificationArea::Fault fault;
};
using Faults = std::vector<PlannedFault>;

void plan(StrictNotificationArea& area, const Faults& faults) {
    for (const PlannedFault& planned : faults) {
        area.fail_next(planned.action, planned.count, planned.fault);
    }
}

constexpr auto FAILS = StrictNotificationArea::Fault::fails;
constexpr auto TIMES_OUT_AFTER_DOING_IT = StrictNotificationArea::Fault::times_out_after_doing_it;
constexpr int EVERY_ONE = StrictNotificationArea::EVERY_ONE;

// The taskbar restarts, meeting `faults`.
void restart_taskbar(RecordedTray& tray, const Faults& faults) {
    plan(tray.area(), faults);
    tray.area().restart_taskbar();
}

bool icon_with_version(RecordedTray& tray) {
    const auto icon = tray.area().icon(tray.window(), TRAY_ICON_NUMBER);
    return icon && icon->version == NOTIFYICON_VERSION_4;
}

TEST(TrayIcon, EachGestureGivesTheUserWhatItMeansOnce) {
    // The program's icon and handlers in front of a notification area that delivers input as
    // Windows does. Whatever the shell sends for one gesture, the user gets one ticket list or
    // one menu; two gestures give two.
    using enum TrayGesture;
    using DoubleClicks = StrictNotificationArea::DoubleClicks;
    const POINT pointer{60, 50};
    const POINT icon_at{400, 300};
    const auto apart = std::chrono::milliseconds(2 * GetDoubleClickTime());
    // Contact info, then Copy email in its submenu, with the keyboard.
    const std::vector<WORD> copy_email = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN,
                                          VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN};
    // A shell that never takes the fourth version: the older layout throughout.
    const Faults older_layout = {{NIM_SETVERSION, EVERY_ONE, FAILS}};
    // After a restart, the version is taken but the request times out.
    const Faults version_timed_out = {{NIM_SETVERSION, 1, TIMES_OUT_AFTER_DOING_IT}};
    // After a restart, the add is taken but times out, and the shell is too busy for the next
    // change and removal: the icon is there, in the older layout until asked again.
    const Faults add_timed_out = {
        {NIM_ADD, 1, TIMES_OUT_AFTER_DOING_IT}, {NIM_MODIFY, 1, FAILS}, {NIM_DELETE, 1, FAILS}};
    struct Row {
        std::vector<TrayGesture> gestures;  // `apart` from each other
        bool slow_browser;                  // opening the page holds the program for `apart`
        std::size_t ticket_lists;
        std::vector<POINT> menus;
        int focus_returns;  // to the notification area, after a keyboard's menu
        const char* shell = "";
        DoubleClicks double_clicks = DoubleClicks::told;
        Faults at_start = {};
        // The taskbar restarts before the gestures, meeting these faults.
        std::optional<Faults> restart = std::nullopt;
        std::vector<WORD> menu_keys = {VK_ESCAPE};
        std::vector<std::string> chosen = {};
    };
    const Row rows[] = {
        {{left_click}, false, 1, {}, 0},
        {{double_click}, false, 1, {}, 0},
        {{enter}, false, 1, {}, 0},
        {{space}, false, 1, {}, 0},
        {{double_click}, true, 1, {}, 0},
        {{enter}, true, 1, {}, 0},
        {{left_click, left_click}, false, 2, {}, 0},
        {{enter, space}, false, 2, {}, 0},
        {{double_click, left_click}, false, 2, {}, 0},
        {{right_click}, false, 0, {pointer}, 0},
        {{shift_f10}, false, 0, {icon_at}, 1},
        // A double click is timed from press to press, told by the shell or not.
        {{unhurried_double_click}, false, 1, {}, 0},
        {{unhurried_double_click},
         false,
         1,
         {},
         0,
         "no double-click message",
         DoubleClicks::untold},
        {{double_click}, false, 1, {}, 0, "no double-click message", DoubleClicks::untold},
        {{double_click}, true, 1, {}, 0, "no double-click message", DoubleClicks::untold},
        {{double_click, left_click},
         false,
         2,
         {},
         0,
         "no double-click message",
         DoubleClicks::untold},
        // A command chosen from the keyboard's menu gives the focus back; the mouse's does not.
        {.gestures = {shift_f10},
         .slow_browser = false,
         .ticket_lists = 0,
         .menus = {icon_at},
         .focus_returns = 1,
         .menu_keys = copy_email,
         .chosen = {"copy_email"}},
        {.gestures = {right_click},
         .slow_browser = false,
         .ticket_lists = 0,
         .menus = {pointer},
         .focus_returns = 0,
         .menu_keys = copy_email,
         .chosen = {"copy_email"}},
        // One menu whichever layout the shell uses, also after it changed.
        {{right_click}, false, 0, {pointer}, 0, "older layout", DoubleClicks::told, older_layout},
        // The older layout has no anchor and no keyboard: the menu key comes as a right click.
        {{shift_f10}, false, 0, {pointer}, 0, "older layout", DoubleClicks::told, older_layout},
        {{right_click},
         false,
         0,
         {pointer},
         0,
         "restart, version timed out",
         DoubleClicks::told,
         {},
         version_timed_out},
        {{shift_f10},
         false,
         0,
         {icon_at},
         1,
         "restart, version timed out",
         DoubleClicks::told,
         {},
         version_timed_out},
        {{right_click},
         false,
         0,
         {pointer},
         0,
         "restart, add timed out",
         DoubleClicks::told,
         {},
         add_timed_out},
        {{shift_f10},
         false,
         0,
         {icon_at},
         1,
         "restart, add timed out",
         DoubleClicks::told,
         {},
         add_timed_out},
    };
    for (const auto delivery :
         {StrictNotificationArea::Delivery::posted, StrictNotificationArea::Delivery::sent}) {
        for (const Row& row : rows) {
            std::string name =
                delivery == StrictNotificationArea::Delivery::posted ? "posted:" : "sent:";
            for (const TrayGesture gesture : row.gestures) {
                name = name + " " + tray_gesture_name(gesture);
            }
            if (row.slow_browser) name += ", slow browser";
            if (*row.shell != '\0') name = name + ", " + row.shell;
            if (row.menu_keys.back() == VK_RETURN) name += ", a command chosen";
            SCOPED_TRACE(name);
            RecordedTray tray(
                TrayRun{.delivery = delivery,
                        .program_icon = true,
                        .page_takes = row.slow_browser ? apart : apart * 0,
                        .double_clicks = row.double_clicks,
                        .prepare = [&](StrictNotificationArea& area) { plan(area, row.at_start); },
                        .retry_interval = std::chrono::milliseconds(50)});
            ASSERT_TRUE(tray.created());
            if (row.restart) {
                restart_taskbar(tray, *row.restart);
                // Once the icon is back as the program asks for it (not asserted: what the user
                // gets below tells).
                wait_until([&] { return icon_with_version(tray); }, std::chrono::seconds(5));
            }
            SetCursorPos(pointer.x, pointer.y);
            Outcome outcome;
            for (std::size_t i = 0; i < row.gestures.size(); ++i) {
                if (i > 0) std::this_thread::sleep_for(apart);
                ASSERT_TRUE(tray.perform(row.gestures[i], icon_at));
                settle(tray, outcome, row.menu_keys);
            }
            EXPECT_EQ(tray.pages(), std::vector<std::string>(row.ticket_lists, TICKETS));
            // Every row is checked to the end: the table tells which rows fail, not only the first.
            EXPECT_EQ(outcome.menus.size(), row.menus.size());
            for (std::size_t i = 0; i < std::min(row.menus.size(), outcome.menus.size()); ++i) {
                EXPECT_TRUE(same_place(outcome.menus[i], row.menus[i]))
                    << outcome.menus[i].x << "," << outcome.menus[i].y;
            }
            // The menu's loop handles the last input too, so the menu can be gone before the
            // program has given the focus back.
            wait_until([&] { return tray.area().focus_returns() >= row.focus_returns; });
            EXPECT_EQ(tray.area().focus_returns(), row.focus_returns);
            EXPECT_EQ(tray.chosen(), row.chosen);
        }
    }
}

// The diagnostic lines written while it lives.
class WrittenLines {
  public:
    WrittenLines()
        : capture_([this](std::string_view line) {
              const std::lock_guard lock(mutex_);
              lines_.emplace_back(line);
          }) {}
    std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    DiagnosticCapture capture_;
};

bool starts_with(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

TEST(TrayIcon, AfterTheTaskbarRestartsTheIconComesBackByItself) {
    // Right after "TaskbarCreated" every tray program adds its icon at once, and a busy shell
    // fails or times out on some requests. The icon comes back with its version and tooltip, and
    // one line says so; or one line says the program gave up, and the next restart brings it.
    struct Row {
        const char* name;
        Faults faults;
        bool back;
        std::string line;  // how the one line written begins
    };
    const Row rows[] = {
        {"the first add fails", {{NIM_ADD, 1, FAILS}}, true, "tray icon back after 1 failed"},
        {"the first three adds fail", {{NIM_ADD, 3, FAILS}}, true, "tray icon back after 3 failed"},
        {"every add fails", {{NIM_ADD, EVERY_ONE, FAILS}}, false, "tray icon failed: "},
        {"the add times out after adding the icon, the next requests fail",
         {{NIM_ADD, 1, TIMES_OUT_AFTER_DOING_IT}, {NIM_ADD, 1, FAILS}, {NIM_MODIFY, 1, FAILS}},
         true,
         "tray icon back after 1 failed"},
        {"the first three version requests fail",
         {{NIM_SETVERSION, 3, FAILS}},
         true,
         "tray icon back after 3 failed"},
        {"the version request times out after taking it",
         {{NIM_SETVERSION, 1, TIMES_OUT_AFTER_DOING_IT}},
         true,
         "tray icon back after 1 failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WrittenLines written;
        // Patience shortened from two minutes to one second: about twenty attempts.
        RecordedTray tray(TrayRun{.retry_interval = std::chrono::milliseconds(50),
                                  .wait_for_taskbar = std::chrono::seconds(1)});
        ASSERT_TRUE(tray.created());
        ASSERT_TRUE(icon_with_version(tray));
        restart_taskbar(tray, row.faults);
        EXPECT_TRUE(wait_until([&] { return !written.lines().empty(); }));
        if (row.back) {
            EXPECT_TRUE(wait_until([&] { return icon_with_version(tray); }));
        } else {
            EXPECT_FALSE(tray.area().icon(tray.window(), TRAY_ICON_NUMBER).has_value());
            // The next restart finds a shell that takes it.
            tray.area().clear_faults();
            restart_taskbar(tray, {});
            EXPECT_TRUE(wait_until([&] { return icon_with_version(tray); }));
            EXPECT_TRUE(wait_until([&] { return written.lines().size() == 2; }));
        }
        EXPECT_EQ(tray.area().icon_count(), 1u);
        EXPECT_EQ(tray.hover(), std::optional<std::wstring>(L"Tray icon test"));
        const auto lines = written.lines();
        EXPECT_EQ(lines.size(), row.back ? 1u : 2u);
        if (lines.empty()) continue;
        EXPECT_TRUE(starts_with(lines[0], row.line)) << lines[0];
        if (!row.back && lines.size() == 2) {
            EXPECT_NE(lines[0].find("gave up"), std::string::npos) << lines[0];
            EXPECT_TRUE(starts_with(lines[1], "tray icon back after ")) << lines[1];
        }
    }
}

TEST(TrayIcon, HoveringShowsTheTitleAlsoAfterTheTaskbarRestarts) {
    RecordedTray tray(TrayRun{.program_icon = true});
    ASSERT_TRUE(tray.created());
    const auto added = tray.area().icon(tray.window(), TRAY_ICON_NUMBER);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->version, static_cast<UINT>(NOTIFYICON_VERSION_4));
    EXPECT_EQ(tray.hover(), std::optional<std::wstring>(L"Brevant Corvane Portal"));

    // A restarted taskbar knows no icon: the program adds its own again, asks for the version
    // again, and the tooltip and the keyboard work as before.
    tray.area().restart_taskbar();
    EXPECT_TRUE(wait_until([&] {
        const auto back = tray.area().icon(tray.window(), TRAY_ICON_NUMBER);
        return back && back->version == NOTIFYICON_VERSION_4;
    }));
    EXPECT_EQ(tray.area().icon_count(), 1u);
    EXPECT_EQ(tray.hover(), std::optional<std::wstring>(L"Brevant Corvane Portal"));
    ASSERT_TRUE(tray.perform(TrayGesture::enter, {400, 300}));
    Outcome outcome;
    settle(tray, outcome);
    EXPECT_EQ(tray.pages(), std::vector<std::string>{TICKETS});
    EXPECT_TRUE(outcome.menus.empty());

    // The scale follows with a change of the icon; its tooltip stays.
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(tray.window(), WM_DISPLAYCHANGE, 0, 0, SMTO_NORMAL, 5000, &answer);
    EXPECT_EQ(tray.hover(), std::optional<std::wstring>(L"Brevant Corvane Portal"));
}

TEST(TrayIcon, TheImageFollowsTheDisplayScale) {
    // 100 %: today's 16 × 16 image, byte for byte; larger scales: the icon file's image at the
    // size the area draws, also when the scale changes while the program runs.
    std::atomic<UINT> dpi = 96;
    RecordedTray tray(TrayRun{.dpi = [&] { return dpi.load(); }});
    ASSERT_TRUE(tray.created());
    const auto first = tray.calls().front();
    ASSERT_EQ(first.action, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(first.image.width, 16);
    EXPECT_EQ(first.image.bgra, default_icon_bgra());

    struct Change {
        UINT message;
        UINT dpi;
        int size;
    };
    const Change changes[] = {
        {WM_DISPLAYCHANGE, 144, 24},
        {RegisterWindowMessageW(L"TaskbarCreated"), 192, 32},
        {WM_SETTINGCHANGE, 120, 20},
        {WM_DISPLAYCHANGE, 96, 16},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.dpi);
        const std::size_t before = tray.calls().size();
        dpi = change.dpi;
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(tray.window(), change.message, 0, 0, SMTO_NORMAL, 5000, &answer);
        IconPixels given;
        ASSERT_TRUE(wait_until([&] {
            const auto calls = tray.calls();
            for (std::size_t i = before; i < calls.size(); ++i) {
                if (calls[i].image.width != 0) given = calls[i].image;
            }
            return given.width == change.size;
        }));
        EXPECT_EQ(given.height, change.size);
        if (change.size == 16) {
            EXPECT_EQ(given.bgra, default_icon_bgra());
        } else {
            // Drawn from the file's larger image: the 16 × 16 one stretched up differs from it by
            // 8 to 11 on average, a scaled-down 32 × 32 one by well under 1.
            EXPECT_LT(mean_difference(given, icon_file_image(32, change.size)), 3.0);
        }
    }
}

TEST(TrayIcon, TheImageMatchesTheSystemScale) {
    // The scale as the prefix sets it: the shared test session runs at 96 DPI; tray_scale_test.py
    // runs this again in a prefix of its own at each scale, naming the one it set.
    const char* named = std::getenv("CORVANE_EXPECTED_DPI");
    const UINT expected =
        named != nullptr ? static_cast<UINT>(std::strtoul(named, nullptr, 10)) : 96;
    struct Scale {
        UINT dpi;
        int size;
    };
    constexpr Scale SCALES[] = {{96, 16}, {120, 20}, {144, 24}, {192, 32}};
    const auto* scale = std::find_if(std::begin(SCALES), std::end(SCALES),
                                     [&](const Scale& known) { return known.dpi == expected; });
    ASSERT_NE(scale, std::end(SCALES)) << "no expectation for " << expected << " DPI";

    // As the program is: per-monitor aware, so that the system tells it the real scale.
    shell::win32::enable_dpi_awareness();
    EXPECT_EQ(shell::win32::notification_area_dpi(), expected);
    RecordedTray tray;
    ASSERT_TRUE(tray.created());
    const auto added = tray.calls().front();
    ASSERT_EQ(added.action, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(added.image.width, scale->size);
    EXPECT_EQ(added.image.height, scale->size);
    if (scale->size == 16) {
        EXPECT_EQ(added.image.bgra, default_icon_bgra());
    } else {
        EXPECT_LT(mean_difference(added.image, icon_file_image(32, scale->size)), 3.0);
    }
}

}  // namespace
}  // namespace corvane::testing
